#include "dsp/CrossoverFilter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using belro::CrossoverFilter;

namespace
{
using Signal = std::vector<std::vector<float>>;

struct Bands
{
    Signal low, mid, high;
};

struct Crossovers
{
    double sampleRate;
    float low, high;
};

/** Noise with clicks of both signs and a silent tail, different in each channel, so the states
    pass through loud, sudden and decaying values. */
Signal noiseWithClicks (int channels, int length)
{
    Signal signal ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    juce::Random random (1234);
    const int sounding = length * 3 / 4;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < sounding; ++i)
        {
            const bool click = (i + 97 * ch) % 701 == 0;
            signal[(size_t) ch][(size_t) i] = click ? (i % 2 == 0 ? 1.0f : -0.9f) : 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        }
    return signal;
}

/** JUCE's filters, driven one sample and one channel at a time as the multi-band path does. */
class ReferenceSplit
{
public:
    ReferenceSplit (double sampleRate, int channels)
    {
        for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
            filter->prepare ({ sampleRate, 1024, (juce::uint32) channels });
        lowAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    }

    void setCutoffs (float low, float high)
    {
        lowSplit.setCutoffFrequency (low);
        highSplit.setCutoffFrequency (high);
        lowAllpass.setCutoffFrequency (high);
    }

    void process (const Signal& input, int start, int length, Bands& out)
    {
        for (int i = start; i < start + length; ++i)
            for (size_t ch = 0; ch < input.size(); ++ch)
            {
                float lowPart, upperPart, midPart, highPart;
                lowSplit.processSample ((int) ch, input[ch][(size_t) i], lowPart, upperPart);
                highSplit.processSample ((int) ch, upperPart, midPart, highPart);
                out.low[ch][(size_t) i] = lowAllpass.processSample ((int) ch, lowPart);
                out.mid[ch][(size_t) i] = midPart;
                out.high[ch][(size_t) i] = highPart;
            }
    }

private:
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAllpass;
};

class Split
{
public:
    Split (double sampleRate, int channels) : numChannels (channels)
    {
        for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
            filter->prepare ({ sampleRate, 1024, (juce::uint32) channels });
        lowAllpass.setAllpass (true);
    }

    void setCutoffs (float low, float high)
    {
        lowSplit.setCutoffFrequency (low);
        highSplit.setCutoffFrequency (high);
        lowAllpass.setCutoffFrequency (high);
    }

    void reset()
    {
        for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
            filter->reset();
    }

    void process (const Signal& input, int start, int length, Bands& out)
    {
        const float* in[CrossoverFilter::maxChannels];
        float *low[CrossoverFilter::maxChannels], *mid[CrossoverFilter::maxChannels], *high[CrossoverFilter::maxChannels];
        for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
        {
            in[ch] = input[ch].data() + start;
            low[ch] = out.low[ch].data() + start;
            mid[ch] = out.mid[ch].data() + start;
            high[ch] = out.high[ch].data() + start;
        }
        CrossoverFilter::splitThreeBands (lowSplit, highSplit, lowAllpass, in, numChannels, length, low, mid, high);
    }

private:
    int numChannels;
    CrossoverFilter lowSplit, highSplit, lowAllpass;
};

Bands makeBands (int channels, int length)
{
    const Signal silence ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    return { silence, silence, silence };
}

void expectSameBands (const Bands& expected, const Bands& actual)
{
    for (size_t ch = 0; ch < expected.low.size(); ++ch)
        for (size_t i = 0; i < expected.low[ch].size(); ++i)
        {
            ASSERT_EQ (expected.low[ch][i], actual.low[ch][i]) << "low band, channel " << ch << ", sample " << i;
            ASSERT_EQ (expected.mid[ch][i], actual.mid[ch][i]) << "mid band, channel " << ch << ", sample " << i;
            ASSERT_EQ (expected.high[ch][i], actual.high[ch][i]) << "high band, channel " << ch << ", sample " << i;
        }
}

constexpr int signalLength = 6000;

struct SplitCase
{
    Crossovers crossovers;
    int channels;
    std::vector<int> blockSizes; // used in turn until the signal is through
};

void PrintTo (const SplitCase& c, std::ostream* os)
{
    *os << c.crossovers.low << "/" << c.crossovers.high << " Hz at " << c.crossovers.sampleRate << " Hz, "
        << c.channels << " channel(s), blocks of";
    for (int size : c.blockSizes)
        *os << " " << size;
}

class SplitMatchesJuce : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (SplitMatchesJuce, everySampleOfEveryBandEqualsJucesFiltersRunSampleBySample)
{
    const auto& param = GetParam();
    const auto input = noiseWithClicks (param.channels, signalLength);

    ReferenceSplit reference (param.crossovers.sampleRate, param.channels);
    reference.setCutoffs (param.crossovers.low, param.crossovers.high);
    auto expected = makeBands (param.channels, signalLength);
    reference.process (input, 0, signalLength, expected);

    Split split (param.crossovers.sampleRate, param.channels);
    split.setCutoffs (param.crossovers.low, param.crossovers.high);
    auto actual = makeBands (param.channels, signalLength);
    for (int start = 0, call = 0; start < signalLength; ++call)
    {
        const int length = std::min (param.blockSizes[(size_t) call % param.blockSizes.size()], signalLength - start);
        split.process (input, start, length, actual);
        start += length;
    }

    expectSameBands (expected, actual);
}

std::vector<SplitCase> splitCases()
{
    const Crossovers crossovers[] { { 44100.0, 80.0f, 800.0f },
                                    { 44100.0, 200.0f, 2000.0f },
                                    { 44100.0, 2000.0f, 12000.0f },
                                    { 96000.0, 80.0f, 800.0f },
                                    { 96000.0, 200.0f, 2000.0f },
                                    { 96000.0, 2000.0f, 12000.0f } };
    const std::vector<int> blockSizes[] { { 1 }, { 2 }, { 3 }, { 4 }, { 64 }, { 511 }, { 512 }, { 1024 }, { 1, 3, 64, 2, 511, 4, 1024, 5 } };

    std::vector<SplitCase> cases;
    for (const auto& pair : crossovers)
        for (int channels : { 1, 2 })
            for (const auto& sizes : blockSizes)
                cases.push_back ({ pair, channels, sizes });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (CrossoverFilter, SplitMatchesJuce, ::testing::ValuesIn (splitCases()));

// The per-sample forms, which the split falls back to without SSE2, on their own.
TEST (CrossoverFilter, perSampleOutputsEqualJucesForBothChannelsAndBothTypes)
{
    const auto input = noiseWithClicks (2, 4000);
    CrossoverFilter split, allpass;
    juce::dsp::LinkwitzRileyFilter<float> juceSplit, juceAllpass;
    for (auto* filter : { &split, &allpass })
    {
        filter->prepare ({ 44100.0, 512, 2 });
        filter->setCutoffFrequency (350.0f);
    }
    for (auto* filter : { &juceSplit, &juceAllpass })
    {
        filter->prepare ({ 44100.0, 512, 2 });
        filter->setCutoffFrequency (350.0f);
    }
    allpass.setAllpass (true);
    juceAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);

    for (size_t i = 0; i < input[0].size(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = input[(size_t) ch][i];
            float low, high, juceLow, juceHigh;
            split.processSample (ch, x, low, high);
            juceSplit.processSample (ch, x, juceLow, juceHigh);
            ASSERT_EQ (low, juceLow) << ch << " " << i;
            ASSERT_EQ (high, juceHigh) << ch << " " << i;
            ASSERT_EQ (allpass.processSample (ch, x), juceAllpass.processSample (ch, x)) << ch << " " << i;
        }
}

TEST (CrossoverFilter, aCutoffChangeBetweenCallsActsFromTheNextSampleAsInJuce)
{
    const auto input = noiseWithClicks (2, signalLength);
    ReferenceSplit reference (48000.0, 2);
    Split split (48000.0, 2);
    auto expected = makeBands (2, signalLength);
    auto actual = makeBands (2, signalLength);

    const float lows[] { 120.0f, 900.0f, 300.0f };
    const float highs[] { 3000.0f, 1350.0f, 9000.0f };
    for (int start = 0, call = 0; start < signalLength; start += 500, ++call)
    {
        reference.setCutoffs (lows[call % 3], highs[call % 3]);
        split.setCutoffs (lows[call % 3], highs[call % 3]);
        reference.process (input, start, 500, expected);
        split.process (input, start, 500, actual);
    }

    expectSameBands (expected, actual);
}

TEST (CrossoverFilter, afterAResetTheSplitStartsAgainFromSilence)
{
    const auto input = noiseWithClicks (2, signalLength);
    Split split (48000.0, 2);
    split.setCutoffs (250.0f, 2500.0f);
    auto discarded = makeBands (2, signalLength);
    split.process (input, 0, 777, discarded);
    split.reset();

    ReferenceSplit reference (48000.0, 2);
    reference.setCutoffs (250.0f, 2500.0f);
    auto expected = makeBands (2, signalLength);
    auto actual = makeBands (2, signalLength);
    reference.process (input, 0, signalLength, expected);
    split.process (input, 0, signalLength, actual);

    expectSameBands (expected, actual);
}

TEST (CrossoverFilter, aCallWithoutSamplesKeepsTheState)
{
    const auto input = noiseWithClicks (2, signalLength);
    ReferenceSplit reference (48000.0, 2);
    Split split (48000.0, 2);
    reference.setCutoffs (500.0f, 5000.0f);
    split.setCutoffs (500.0f, 5000.0f);
    auto expected = makeBands (2, signalLength);
    auto actual = makeBands (2, signalLength);

    reference.process (input, 0, signalLength, expected);
    split.process (input, 0, 100, actual);
    split.process (input, 100, 0, actual);
    split.process (input, 100, signalLength - 100, actual);

    expectSameBands (expected, actual);
}
} // namespace
