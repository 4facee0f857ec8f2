#pragma once

#include "ClickFocus.h"
#include "Display.h"
#include "FocusRing.h"
#include "IconButton.h"
#include "Knobs.h"
#include "LevelMeter.h"
#include "PresetBar.h"
#include "SettingsPanel.h"
#include "Switches.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class BelroAudioProcessor;

namespace belro
{
/** The whole visible interface: one 1000 × 580 panel that the editor shows scaled. It owns and
    lays out every control, paints the background and the header, and keeps the two shapers on
    the parameters of the band mode chosen and of the selected band.

    Every control carries its member name as its component ID, so that tests and tools can find
    it; Tab visits the controls in reading order: the header, the input column, the display, the
    output column, then the bottom row from left to right.
*/
class EditorContent : public juce::Component,
                      public juce::Timer,
                      private PresetManager::Listener
{
public:
    EditorContent (BelroAudioProcessor& processor, std::function<void (int)> onSizeChosen);
    ~EditorContent() override;

    /** Marks the interface size shown as selected in the settings panel; the shell calls this
        whenever it applies a size. */
    void setCurrentSize (int size);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void refreshShapers();
    void handlePresetChanged();
    void onPresetChanged() override { handlePresetChanged(); }
    void handleBandSelected (int band);
    void openSettings();
    void resetParameters();
    void renderBackground (int width, int height, float scale);
    void paintStillParts (juce::Graphics&, float width, float height);
    void paintHeader (juce::Graphics&, float width, float height);
    void paintMakerLine (juce::Graphics&, float width);

    BelroAudioProcessor& processor;
    std::function<void (int)> onSizeChosen;
    int currentSize = 1;
    juce::Image backgroundCache;

    LevelMeter inputMeter;
    LevelMeter outputMeter;
    Display display;
    PresetBar presetBar;
    IconButton settingsButton { icons::gear, "Settings and credits", true, 0.52f };
    SettingsPanel settingsPanel;
    std::unique_ptr<VerticalShaper> transientShaper, lengthShaper;
    std::unique_ptr<LabeledKnob> inputGainKnob, outputGainKnob, nycKnob, mixKnob, presenceKnob, airKnob, thresholdKnob;
    std::unique_ptr<ToggleSwitch> bandModeSwitch, clipModeSwitch;
    BypassButton bypassButton { "BYPASS" };
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;
    bool multiBandShown = false;
    int selectedBand = 0;
    // The panel holds the keyboard focus whenever no control has it from the keyboard.
    ClickFocus clickFocus { *this };
    // In front of every control and of the settings card, around the one Tab reached.
    FocusRing focusRing { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};
} // namespace belro
