#pragma once

#include "BelroLookAndFeel.h"
#include "Display.h"
#include "Knobs.h"
#include "LevelMeter.h"
#include "PresetBar.h"
#include "SettingsPanel.h"
#include "Switches.h"

#include <juce_audio_processors/juce_audio_processors.h>

class BelroAudioProcessor;

/** The plug-in window: the controls and meters at their places on the 1000 × 580 panel. */
class BelroAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BelroAudioProcessorEditor (BelroAudioProcessor& processorToEdit);
    ~BelroAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void openSettings();
    void resetParameters();

    BelroAudioProcessor& belroProcessor;
    belro::BelroLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this };

    belro::LevelMeter inputMeter, outputMeter;
    belro::Display display;
    belro::VerticalShaper transientShaper, lengthShaper;
    belro::LabeledKnob inputGainKnob, outputGainKnob, nycKnob, mixKnob, presenceKnob, airKnob, thresholdKnob;
    belro::ToggleSwitch bandModeSwitch, clipModeSwitch;
    belro::BypassButton bypassButton { "BYPASS" };
    juce::ParameterAttachment bypassAttachment;
    belro::PresetBar presetBar;
    belro::IconButton settingsButton { belro::icons::gear, "Settings and credits", true, 0.52f };
    belro::SettingsPanel settingsPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BelroAudioProcessorEditor)
};
