// The drum material reader comes first: it must not see juce_dsp's SIMD overloads of jmin.
#include "dsp/DrumMaterial.h"

#include "FrameCounters.h"
#include "dsp/CrossoverFilter.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The three-band split of stereo drum material at the default crossovers, in chunks of the given
// size (the multi-band path hands it 64 samples at a time).
void crossoverSplitStereo (benchmark::State& state)
{
    static const auto material = belro::test::makeDrumMaterial (4.0, sampleRate);
    belro::CrossoverFilter lowSplit, highSplit, lowAllpass;
    for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
        filter->prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    lowAllpass.setAllpass (true);
    lowSplit.setCutoffFrequency (800.0f);
    highSplit.setCutoffFrequency (8000.0f);
    lowAllpass.setCutoffFrequency (8000.0f);

    const int chunkSize = (int) state.range (0);
    float band[3][2][blockSize];
    float* lows[2] { band[0][0], band[0][1] };
    float* mids[2] { band[1][0], band[1][1] };
    float* highs[2] { band[2][0], band[2][1] };
    const int blocks = material.getNumSamples() / blockSize;
    int index = 0;
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        for (int start = index * blockSize; start < (index + 1) * blockSize; start += chunkSize)
        {
            const float* input[2] { material.getReadPointer (0, start), material.getReadPointer (1, start) };
            belro::CrossoverFilter::splitThreeBands (lowSplit, highSplit, lowAllpass, input, 2, chunkSize, lows, mids, highs);
            benchmark::DoNotOptimize (band);
        }
        index = (index + 1) % blocks;
    }

    belro::bench::setFrameCounters (state, blockSize, sampleRate);
}
} // namespace

BENCHMARK (crossoverSplitStereo)->Arg (64)->Arg (blockSize)->Unit (benchmark::kMicrosecond);
