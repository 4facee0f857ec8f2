#include "FrameCounters.h"
#include "dsp/TransientShaper.h"
#include "dsp/VectorMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The three band shapers and their gain law alone, at 48 kHz on 512-sample blocks, so a change to
// them can be timed without the rest of the chain (the split has its own benchmark). A frame of
// the block counts all three bands together.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::vector<float> drumLikeSignal (int length, int seed)
{
    std::vector<float> signal ((size_t) length);
    juce::Random random (seed);
    const int beat = (int) (sampleRate * 0.125);
    for (int i = 0; i < length; ++i)
    {
        const float t = (float) (i % beat) / (float) sampleRate;
        signal[(size_t) i] = std::exp (-t * 30.0f) * (2.0f * random.nextFloat() - 1.0f);
    }
    return signal;
}

void threeBandShapers (benchmark::State& state)
{
    belro::TransientShaper shapers[3];
    const float amounts[3][2] { { 0.7f, 0.6f }, { -0.5f, 0.4f }, { 0.9f, -0.7f } };
    std::vector<float> detectors[3];
    for (int k = 0; k < 3; ++k)
    {
        shapers[k].prepare (sampleRate);
        shapers[k].transientAmount = amounts[k][0];
        shapers[k].lengthAmount = amounts[k][1];
        detectors[k] = drumLikeSignal (blockSize * 64, k + 1);
    }

    std::vector<float> gains[3];
    for (auto& g : gains)
        g.resize ((size_t) blockSize);

    belro::TransientShaper* pointers[3] { &shapers[0], &shapers[1], &shapers[2] };
    float* gainPointers[3] { gains[0].data(), gains[1].data(), gains[2].data() };
    int position = 0;
    for (auto _ : state)
    {
        const float* detectorPointers[3];
        for (int k = 0; k < 3; ++k)
            detectorPointers[k] = detectors[k].data() + position;

        belro::TransientShaper::processTogether (pointers, detectorPointers, gainPointers, 3, blockSize);
        benchmark::DoNotOptimize (gains[0].data());
        position = (position + blockSize) % ((int) detectors[0].size() - blockSize);
    }
    belro::bench::setFrameCounters (state, blockSize, sampleRate);
}

// The vectorised gain law over one 64-sample chunk of detector ratios as drum material gives them.
void gainLawChunk (benchmark::State& state)
{
    constexpr int chunk = 64;
    juce::Random random (3);
    std::vector<float> transientRatios (chunk * 64), sustainRatios (chunk * 64);
    for (size_t i = 0; i < transientRatios.size(); ++i)
    {
        transientRatios[i] = std::exp (4.0f * random.nextFloat() - 1.0f);
        sustainRatios[i] = std::exp (2.0f * random.nextFloat() - 0.5f);
    }

    const belro::vectormath::ShaperGainLaw law { 0.7f, 0.6f, 0.745f, 0.85f, 20.0f, 20.0002f, 0.1f, 10.0f, 4.0e-6f };
    float targets[chunk + 1] {}, exact[chunk + 1] {};
    int position = 0;
    for (auto _ : state)
    {
        exact[0] = 1.0f;
        benchmark::DoNotOptimize (belro::vectormath::shaperGainTargets (transientRatios.data() + position, sustainRatios.data() + position, targets + 1, exact + 1, chunk, law));
        position = (position + chunk) % ((int) transientRatios.size() - chunk);
    }
    state.counters["time_per_sample"] = benchmark::Counter ((double) state.iterations() * chunk, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (gainLawChunk);
BENCHMARK (threeBandShapers)->Unit (benchmark::kMicrosecond);
