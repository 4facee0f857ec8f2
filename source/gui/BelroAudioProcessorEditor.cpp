#include "BelroAudioProcessorEditor.h"

#include "../processor/BelroAudioProcessor.h"

BelroAudioProcessorEditor::BelroAudioProcessorEditor (BelroAudioProcessor& processor)
    : AudioProcessorEditor (processor),
      generic (processor)
{
    addAndMakeVisible (generic);
    setSize (1000, 580);
}

BelroAudioProcessorEditor::~BelroAudioProcessorEditor() = default;

void BelroAudioProcessorEditor::resized()
{
    generic.setBounds (getLocalBounds());
}
