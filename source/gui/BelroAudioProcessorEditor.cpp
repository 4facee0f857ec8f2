#include "BelroAudioProcessorEditor.h"

#include "../processor/BelroAudioProcessor.h"

BelroAudioProcessorEditor::BelroAudioProcessorEditor (BelroAudioProcessor& p)
    : AudioProcessorEditor (p),
      belroProcessor (p),
      content (p, [this] (int index)
               { setInterfaceSize (index); })
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);
    // The panel covers the window exactly at every size, so nothing behind it needs painting.
    setOpaque (true);
    // Only the size buttons change the size; the host may not drag the window to another one.
    setResizable (false, false);
    setInterfaceSize (belroProcessor.getInterfaceSize (1));
}

BelroAudioProcessorEditor::~BelroAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

void BelroAudioProcessorEditor::setInterfaceSize (int index)
{
    sizeIndex = juce::jlimit (0, 2, index);
    // Written even when unchanged, so a first opening stores the size it used.
    belroProcessor.setInterfaceSize (sizeIndex);
    content.setCurrentSize (sizeIndex);

    const auto scale = interfaceScales[sizeIndex];
    content.setTransform (juce::AffineTransform::scale (scale));
    setSize (juce::roundToInt ((float) kBaseWidth * scale), juce::roundToInt ((float) kBaseHeight * scale));
}

void BelroAudioProcessorEditor::resized()
{
    // The panel keeps its own coordinate space whatever the window's size; the transform scales it.
    content.setBounds (0, 0, kBaseWidth, kBaseHeight);
}
