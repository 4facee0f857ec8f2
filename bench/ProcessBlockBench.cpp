#include "DrumLoop.h"
#include "FrameCounters.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlockSize = 512;

using Settings = std::map<juce::String, float>;

struct Fixture
{
    belro::test::ScopedTemporaryHome home;
    BelroAudioProcessor processor;
    const juce::AudioBuffer<float> loop = belro::bench::makeDrumLoop (sampleRate);
    // The blocks are processed in place in a copy of the loop, renewed once per pass, so no copy
    // per block (a cost of the host, not of the processor) enters the time.
    juce::AudioBuffer<float> work = loop;
    juce::MidiBuffer midi;
    std::atomic<float>* threshold = nullptr;
    int blockSize;
    int position = 0;
    int blockCount = 0;

    Fixture (const Settings& settings, int size, bool automateThreshold) : blockSize (size)
    {
        for (const auto& [id, value] : settings)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        if (automateThreshold)
            threshold = processor.apvts.getRawParameterValue ("threshold");
        processor.setPlayConfigDetails (2, 2, sampleRate, preparedBlockSize);
        processor.prepareToPlay (sampleRate, preparedBlockSize);
    }

    /** Returns the processed block's first channel. */
    const float* processOneBlock()
    {
        // A host's automation reaches the value just before the block; stored here as the
        // parameter's own listener stores it, so only the processor's reaction is timed. A sweep
        // over 6 dB and back gives every block a new threshold.
        if (threshold != nullptr)
        {
            const int step = blockCount++ % 200;
            threshold->store (-12.0f + 0.06f * (float) (step < 100 ? step : 200 - step));
        }

        if (position + blockSize > work.getNumSamples())
        {
            work.makeCopyOf (loop);
            position = 0;
        }

        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, position, blockSize);
        processor.processBlock (block, midi);
        position += blockSize;
        return block.getReadPointer (0);
    }
};

void timeProcessBlock (benchmark::State& state, const Settings& settings, bool automateThreshold)
{
    const int blockSize = (int) state.range (0);
    Fixture fixture (settings, blockSize, automateThreshold);
    for (int i = 0; i < 20 * preparedBlockSize / blockSize; ++i)
        fixture.processOneBlock();

    for (auto _ : state)
        benchmark::DoNotOptimize (fixture.processOneBlock());

    belro::bench::setFrameCounters (state, blockSize, sampleRate);
}

void runProcessBlock (benchmark::State& state, const Settings& settings)
{
    timeProcessBlock (state, settings, false);
}

// The threshold moves in every block, as it does under a host's automation.
void runProcessBlockAutomated (benchmark::State& state, const Settings& settings)
{
    timeProcessBlock (state, settings, true);
}

const Settings bypassed { { "bypass", 0.0f } };
const Settings singleBandDefaults {};
const Settings singleBandStrong { { "transSingle", 1.0f }, { "lenSingle", -0.8f } };
const Settings multiBandAllStages {
    { "bandMode", 0.0f },
    { "transBand1", 0.7f },
    { "transBand2", -0.5f },
    { "transBand3", 0.9f },
    { "lenBand1", 0.6f },
    { "lenBand2", 0.4f },
    { "lenBand3", -0.7f },
    { "nyc", 0.3f },
    { "air", 60.0f },
    { "presence", 40.0f },
    { "clipMode", 0.0f },
    { "threshold", -12.0f },
};

Settings withSoftClipper (Settings settings)
{
    settings["clipMode"] = 1.0f;
    return settings;
}
} // namespace

// Hosts that track at small buffers, or split blocks at automation points, call with few frames.
void blockSizes (benchmark::internal::Benchmark* b)
{
    b->Unit (benchmark::kMicrosecond);
    for (int size : { 1, 16, 32, 64, 128, 512 })
        b->Arg (size);
}

BENCHMARK_CAPTURE (runProcessBlock, bypassed, bypassed)->Apply (blockSizes);
BENCHMARK_CAPTURE (runProcessBlock, singleBandDefaults, singleBandDefaults)->Apply (blockSizes);
BENCHMARK_CAPTURE (runProcessBlock, singleBandStrong, singleBandStrong)->Apply (blockSizes);
BENCHMARK_CAPTURE (runProcessBlock, multiBandAllStagesLimiter, multiBandAllStages)->Apply (blockSizes);
BENCHMARK_CAPTURE (runProcessBlock, multiBandAllStagesSoftClipper, withSoftClipper (multiBandAllStages))->Apply (blockSizes);
BENCHMARK_CAPTURE (runProcessBlockAutomated, singleBandDefaults, singleBandDefaults)->Apply (blockSizes);
BENCHMARK_CAPTURE (runProcessBlockAutomated, singleBandStrong, singleBandStrong)->Apply (blockSizes);
BENCHMARK_CAPTURE (runProcessBlockAutomated, multiBandAllStagesLimiter, multiBandAllStages)->Apply (blockSizes);
BENCHMARK_CAPTURE (runProcessBlockAutomated, multiBandAllStagesSoftClipper, withSoftClipper (multiBandAllStages))->Apply (blockSizes);
