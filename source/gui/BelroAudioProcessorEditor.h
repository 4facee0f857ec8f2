#pragma once

#include "BelroLookAndFeel.h"
#include "EditorContent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class BelroAudioProcessor;

/** The plug-in window: a thin shell that owns the look and feel and the tooltip window and shows
    the 1000 × 580 main panel at one of three interface sizes under a uniform scale. The size is
    kept as "guiScale" in the processor's state, so the next window opens at the size last chosen. */
class BelroAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BelroAudioProcessorEditor (BelroAudioProcessor& processorToEdit);
    ~BelroAudioProcessorEditor() override;

    /** Applies interface size 0, 1 or 2 (clamped) and writes it to the state. */
    void setInterfaceSize (int index);
    int getInterfaceSize() const noexcept { return sizeIndex; }

    void resized() override;

    static constexpr int kBaseWidth = 1000;
    static constexpr int kBaseHeight = 580;
    static constexpr float interfaceScales[] = { 0.85f, 1.0f, 1.25f };

private:
    BelroAudioProcessor& belroProcessor;
    belro::BelroLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this };
    belro::EditorContent content;
    int sizeIndex = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BelroAudioProcessorEditor)
};
