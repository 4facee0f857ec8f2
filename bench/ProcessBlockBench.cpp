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
constexpr int blockSize = 512;

using Settings = std::map<juce::String, float>;

struct Fixture
{
    belro::test::ScopedTemporaryHome home;
    BelroAudioProcessor processor;
    juce::AudioBuffer<float> loop = belro::bench::makeDrumLoop (sampleRate);
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
    int position = 0;

    explicit Fixture (const Settings& settings)
    {
        for (const auto& [id, value] : settings)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void processOneBlock()
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, loop, ch, position, blockSize);
        position = (position + blockSize) % (loop.getNumSamples() - blockSize);
        processor.processBlock (block, midi);
    }
};

void runProcessBlock (benchmark::State& state, const Settings& settings)
{
    Fixture fixture (settings);
    for (int i = 0; i < 20; ++i)
        fixture.processOneBlock();

    for (auto _ : state)
    {
        fixture.processOneBlock();
        benchmark::DoNotOptimize (fixture.block.getReadPointer (0));
    }

    belro::bench::setFrameCounters (state, blockSize, sampleRate);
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

BENCHMARK_CAPTURE (runProcessBlock, bypassed, bypassed)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessBlock, singleBandDefaults, singleBandDefaults)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessBlock, singleBandStrong, singleBandStrong)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessBlock, multiBandAllStagesLimiter, multiBandAllStages)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessBlock, multiBandAllStagesSoftClipper, withSoftClipper (multiBandAllStages))->Unit (benchmark::kMicrosecond);
