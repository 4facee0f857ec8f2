#include "DrumMaterial.h"
#include "ProcessorAccess.h"
#include "ReferenceProcessor.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <map>

using belro::test::setParameter;

namespace
{
// The optimised path may differ from the plain one only in the last bits of its elementary functions.
// Where the path itself runs above full scale, a last-bit difference there is worth more than 1e-6
// (the shelves carry it into the following samples), so the bound scales with that level.
constexpr float fullScaleTolerance = 1.0e-6f;

struct Mode
{
    const char* name;
    double sampleRate;
    // Parameter ID to value, in the parameter's own units (threshold -6.0, not a 0 to 1 position).
    // IDs left out keep the processor's defaults.
    std::map<juce::String, float> settings;
};

const Mode modes[] {
    { "singleBandDefaults", 48000.0, {} },
    { "singleBandStrong", 48000.0, { { "transSingle", 1.0f }, { "lenSingle", -0.8f }, { "threshold", -6.0f } } },
    { "singleBandSoftening", 44100.0, { { "transSingle", -1.0f }, { "lenSingle", 1.0f }, { "inputGain", 6.0f } } },
    { "singleBandLimiter", 48000.0, { { "transSingle", 0.8f }, { "lenSingle", 0.5f }, { "clipMode", 0.0f }, { "threshold", -9.0f } } },
    { "multiBandAllStagesLimiter", 48000.0, { { "bandMode", 0.0f }, { "transBand1", 0.7f }, { "transBand2", -0.5f }, { "transBand3", 0.9f }, { "lenBand1", 0.6f }, { "lenBand2", 0.4f }, { "lenBand3", -0.7f }, { "nyc", 0.3f }, { "air", 60.0f }, { "presence", 40.0f }, { "clipMode", 0.0f }, { "threshold", -12.0f } } },
    { "multiBandAllStagesSoftClipper", 48000.0, { { "bandMode", 0.0f }, { "transBand1", 1.0f }, { "transBand2", 1.0f }, { "transBand3", -1.0f }, { "lenBand1", -1.0f }, { "lenBand2", 1.0f }, { "lenBand3", 1.0f }, { "nyc", 0.5f }, { "air", 100.0f }, { "presence", 100.0f }, { "threshold", -3.0f } } },
    { "multiBandSoloAndMute", 44100.0, { { "bandMode", 0.0f }, { "transBand1", 0.5f }, { "lenBand3", 0.5f }, { "soloBand1", 1.0f }, { "soloBand3", 1.0f }, { "muteBand3", 1.0f }, { "xoverLow", 150.0f }, { "xoverHigh", 3000.0f } } },
    // Corners close below Nyquist are taken as they are; at and beyond it they are held.
    { "multiBandHighCrossoverCloseBelowNyquistAt48k", 48000.0, { { "bandMode", 0.0f }, { "muteBand2", 1.0f }, { "transBand1", 0.6f }, { "transBand3", 0.8f }, { "xoverLow", 14800.0f }, { "xoverHigh", 50.0f } } },
    { "multiBandHighCrossoverCloseBelowNyquistAt44k", 44100.0, { { "bandMode", 0.0f }, { "muteBand2", 1.0f }, { "transBand1", 0.6f }, { "transBand3", 0.8f }, { "xoverLow", 14600.0f }, { "xoverHigh", 50.0f } } },
    { "multiBandHighCrossoverBeyondNyquistAt44k", 44100.0, { { "bandMode", 0.0f }, { "muteBand2", 1.0f }, { "transBand1", 0.6f }, { "transBand3", 0.8f }, { "xoverLow", 15000.0f }, { "xoverHigh", 50.0f } } },
    { "shelvesCloseBelowNyquistAt22k", 22050.0, { { "air", 100.0f }, { "presence", 70.0f }, { "threshold", -6.0f } } },
    { "multiBandMixedAndLoud", 96000.0, { { "bandMode", 0.0f }, { "transBand2", 0.9f }, { "lenBand1", 0.9f }, { "mix", 0.4f }, { "outputGain", -6.0f }, { "nyc", 0.2f }, { "clipMode", 0.0f }, { "threshold", -20.0f }, { "xoverLow", 15000.0f } } },
};

class OptimisedPathMatchesReference : public ::testing::TestWithParam<Mode>
{
protected:
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_P (OptimisedPathMatchesReference, onDrumMaterialWithinAMillionthOfFullScale)
{
    const auto& mode = GetParam();
    BelroAudioProcessor processor;
    for (const auto& [id, value] : mode.settings)
        setParameter (processor, id, value);

    constexpr int blockSize = 512;
    processor.setPlayConfigDetails (2, 2, mode.sampleRate, blockSize);
    processor.prepareToPlay (mode.sampleRate, blockSize);
    // Built on the processor's own tree after the settings are in place, because prepare already
    // reads the parameters.
    belro::test::ReferenceProcessor reference (processor.apvts);
    reference.prepare (mode.sampleRate, 2, blockSize);

    const auto input = belro::test::makeDrumMaterial (6.0, mode.sampleRate);
    juce::MidiBuffer midi;
    float largestDifference = 0.0f;
    float largestOutput = 0.0f;

    // Only whole blocks are run: 288000 samples would give 562 blocks and leave the last 256
    // unread.
    for (int start = 0; start + blockSize <= input.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> optimised (2, blockSize), plain (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Both paths work in place, so each needs its own copy of the input.
            optimised.copyFrom (ch, 0, input, ch, start, blockSize);
            plain.copyFrom (ch, 0, input, ch, start, blockSize);
        }

        processor.processBlock (optimised, midi);
        reference.process (plain);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                largestDifference = std::max (largestDifference, std::abs (optimised.getSample (ch, i) - plain.getSample (ch, i)));
                largestOutput = std::max (largestOutput, std::abs (plain.getSample (ch, i)));
            }
    }

    EXPECT_GT (largestOutput, 0.1f) << "the material must reach the processor";
    // The bound never drops below 1e-6; a level of 4.0 before the output stage widens it to 4e-6.
    const float internalScale = std::max (1.0f, reference.largestLevelBeforeOutputStage);
    EXPECT_LE (largestDifference, fullScaleTolerance * internalScale) << mode.name;
    std::cout << "[ figures  ] " << mode.name << ": largest difference " << largestDifference
              << ", largest level before the output stage " << reference.largestLevelBeforeOutputStage << std::endl;
}

// The mode name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (EveryMode, OptimisedPathMatchesReference, ::testing::ValuesIn (modes), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
