#include "BelroAudioProcessorEditor.h"

#include "../processor/BelroAudioProcessor.h"
#include "Drawing.h"
#include "Fonts.h"
#include "Palette.h"

using namespace belro;

BelroAudioProcessorEditor::BelroAudioProcessorEditor (BelroAudioProcessor& p)
    : AudioProcessorEditor (p),
      belroProcessor (p),
      inputMeter (p.inputPeak, true),
      outputMeter (p.outputPeak, false),
      display (
          p.apvts,
          p.waveHistory,
          p.analyzer,
          [&p]
          { return p.snapshot.threshold.load (std::memory_order_relaxed); },
          [&p]
          { return p.snapshot.multiBand.load (std::memory_order_relaxed); }),
      transientShaper (p.apvts, "transSingle", "TRANSIENTS", false),
      lengthShaper (p.apvts, "lenSingle", "LENGTH", true),
      inputGainKnob (p.apvts, "inputGain", "INPUT GAIN", 1.0f),
      outputGainKnob (p.apvts, "outputGain", "OUTPUT GAIN", 1.0f),
      nycKnob (p.apvts, "nyc", "NYC", 1.0f),
      mixKnob (p.apvts, "mix", "MIX", 1.0f),
      presenceKnob (p.apvts, "presence", "PRESENCE", 1.0f),
      airKnob (p.apvts, "air", "AIR", 1.0f),
      thresholdKnob (p.apvts, "threshold", "THRESHOLD", 1.0f),
      bandModeSwitch (*p.apvts.getParameter ("bandMode"), "MULTI", "SINGLE", false),
      clipModeSwitch (*p.apvts.getParameter ("clipMode"), "LIMIT", "SOFT CLIP", false),
      bypassAttachment (
          *p.apvts.getParameter ("bypass"),
          // The parameter is on while the plug-in is active, so the button lights below 0.5.
          [this] (float value)
          { bypassButton.setToggleState (value < 0.5f, juce::dontSendNotification); },
          nullptr),
      presetBar (p.presetManager)
{
    setLookAndFeel (&lookAndFeel);

    for (auto* child : std::initializer_list<juce::Component*> { &inputMeter,
                                                                 &outputMeter,
                                                                 &display,
                                                                 &transientShaper,
                                                                 &lengthShaper,
                                                                 &inputGainKnob,
                                                                 &outputGainKnob,
                                                                 &nycKnob,
                                                                 &mixKnob,
                                                                 &presenceKnob,
                                                                 &airKnob,
                                                                 &thresholdKnob,
                                                                 &bandModeSwitch,
                                                                 &clipModeSwitch,
                                                                 &bypassButton,
                                                                 &presetBar,
                                                                 &settingsButton })
        addAndMakeVisible (child);

    bypassButton.setClickingTogglesState (true);
    bypassButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    bypassButton.onClick = [this]
    {
        bypassAttachment.setValueAsCompleteGesture (bypassButton.getToggleState() ? 0.0f : 1.0f);
    };
    bypassAttachment.sendInitialUpdate();

    p.presetManager.onPresetChanged = [this]
    { presetBar.repaint(); };
    settingsButton.onClick = [this]
    { openSettings(); };
    settingsPanel.onClose = [this]
    { settingsPanel.setVisible (false); };
    settingsPanel.onOpenPresetFolder = [&p]
    { p.presetManager.revealPresetFolder(); };
    settingsPanel.onRescanPresets = [&p]
    { p.presetManager.rescan(); };
    settingsPanel.onResetParameters = [this]
    { resetParameters(); };
    addChildComponent (settingsPanel);

    setResizable (false, false);
    setSize (1000, 580);
}

BelroAudioProcessorEditor::~BelroAudioProcessorEditor()
{
    belroProcessor.presetManager.onPresetChanged = nullptr;
    setLookAndFeel (nullptr);
}

void BelroAudioProcessorEditor::openSettings()
{
    // The latency is read once, as it stands when the panel opens.
    settingsPanel.latencyText = juce::String (belroProcessor.getLatencySamples()) + " samples";
    settingsPanel.repaint();
    settingsPanel.setVisible (true);
    settingsPanel.toFront (true);
}

void BelroAudioProcessorEditor::resetParameters()
{
    for (auto* parameter : belroProcessor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
            ranged->endChangeGesture();
        }
    }
}

void BelroAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (
        juce::ColourGradient (palette::panel.brighter (0.05f), w * 0.5f, -60.0f, palette::background, w * 0.5f, h, false));
    g.fillAll();
    g.setTiledImageFill (getNoiseTexture(), 0, 0, 0.035f);
    g.fillAll();

    g.setColour (palette::outline.withAlpha ((juce::uint8) 0x8C));
    g.drawRoundedRectangle (5.0f, 5.0f, juce::jmax (w - 10.0f, 0.0f), juce::jmax (h - 10.0f, 0.0f), 10.0f, 1.0f);

    g.setColour (palette::textBright);
    g.setFont (getHeadingFont (26.0f));
    drawSpacedText (g, "BELRO", { 28.0f, 22.0f, 300.0f, 40.0f }, 2.2f, juce::Justification::left);

    g.setColour (palette::textDim);
    g.setFont (makeFont (9.5f, true));
    drawSpacedText (g, "INPUT", { 18.0f, 106.0f, 120.0f, 14.0f }, 1.6f, juce::Justification::centred);
    drawSpacedText (g, "OUTPUT", { w - 138.0f, 106.0f, 120.0f, 14.0f }, 1.6f, juce::Justification::centred);

    g.setColour (palette::outline.withAlpha (0.5f));
    g.fillRect (20.0f, 98.0f, w - 40.0f, 1.0f);
    g.fillRect (40.0f, h - 122.0f, w - 80.0f, 1.0f);
}

void BelroAudioProcessorEditor::resized()
{
    inputMeter.setBounds (18, 120, 66, 248);
    transientShaper.setBounds (92, 120, 76, 248);
    inputGainKnob.setBounds (49, 377, 88, 76);
    lengthShaper.setBounds (832, 120, 76, 248);
    outputMeter.setBounds (916, 120, 66, 248);
    display.setBounds (178, 120, 644, 334);
    outputGainKnob.setBounds (863, 377, 88, 76);
    bandModeSwitch.setBounds (32, 467, 78, 92);
    clipModeSwitch.setBounds (134, 467, 88, 92);
    nycKnob.setBounds (242, 466, 86, 94);
    mixKnob.setBounds (386, 463, 120, 100);
    presenceKnob.setBounds (563, 466, 86, 94);
    airKnob.setBounds (670, 466, 86, 94);
    thresholdKnob.setBounds (777, 466, 86, 94);
    bypassButton.setBounds (880, 498, 94, 30);
    presetBar.setBounds (300, 22, 400, 34);
    settingsButton.setBounds (949, 24, 32, 30);
    settingsPanel.setBounds (getLocalBounds());
}
