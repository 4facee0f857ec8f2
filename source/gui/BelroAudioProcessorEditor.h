#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class BelroAudioProcessor;

/** The plug-in window. Until the designed panel lands it shows JUCE's generic parameter list. */
class BelroAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BelroAudioProcessorEditor (BelroAudioProcessor& processor);
    ~BelroAudioProcessorEditor() override;

    void resized() override;

private:
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BelroAudioProcessorEditor)
};
