#include "FrameCounters.h"
#include "common/Decibels.h"
#include "dsp/DrumMaterial.h"
#include "dsp/OutputStage.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double loopSeconds = 4.0;

// Drum material as it reaches each output stage with all of them on: shelves (air 60, presence
// 40), parallel compression at 0.3 and the limiter or soft clipper at -12 dB, after a shaper that
// adds some level.
struct StageInputs
{
    juce::AudioBuffer<float> shelves, compressor, limiter;

    StageInputs()
    {
        shelves = belro::test::makeDrumMaterial (loopSeconds, sampleRate);
        shelves.applyGain (2.0f);

        belro::ToneShelves tone;
        tone.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        tone.update (60.0f, 40.0f);
        belro::ParallelCompressor compressorStage;
        compressorStage.prepare (sampleRate, 2);

        // Work on a copy, because the block buffers below refer to its memory and the shelves
        // overwrite it; the shelves benchmark still needs the unfiltered signal.
        compressor.makeCopyOf (shelves);
        for (int start = 0; start + blockSize <= shelves.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (compressor.getArrayOfWritePointers(), 2, start, blockSize);
            tone.process (block);
        }

        // Copied only after the shelves have run, so the limiter's input carries both earlier
        // stages.
        limiter.makeCopyOf (compressor);
        for (int start = 0; start + blockSize <= shelves.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (limiter.getArrayOfWritePointers(), 2, start, blockSize);
            compressorStage.process (block, 0.3f);
        }
    }
};

const StageInputs& stageInputs()
{
    // Built on the first call and then reused. That call is an argument to runStage, so the
    // rendering happens before the timed loop.
    static const StageInputs inputs;
    return inputs;
}

template <typename Process>
void runStage (benchmark::State& state, const juce::AudioBuffer<float>& input, Process&& process)
{
    juce::AudioBuffer<float> block (2, blockSize);
    const int blocks = input.getNumSamples() / blockSize;
    int index = 0;
    for (auto _ : state)
    {
        // The stages process in place, so each pass needs a fresh copy; otherwise their gain would
        // pile up on one block. The copy is part of the measured time.
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, index * blockSize, blockSize);
        index = (index + 1) % blocks;
        process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    belro::bench::setFrameCounters (state, blockSize, sampleRate);
}

void outputStageShelves (benchmark::State& state)
{
    belro::ToneShelves tone;
    tone.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    // Same settings as in StageInputs, so the timed shelves match those that shaped the later
    // inputs.
    tone.update (60.0f, 40.0f);
    runStage (state, stageInputs().shelves, [&] (auto& block)
              { tone.process (block); });
}

void outputStageParallelCompressor (benchmark::State& state)
{
    belro::ParallelCompressor compressor;
    compressor.prepare (sampleRate, 2);
    runStage (state, stageInputs().compressor, [&] (auto& block)
              { compressor.process (block, 0.3f); });
}

// mode 0: the limiter, 1: the soft clipper, both at -12 dB.
void outputStage (benchmark::State& state, int mode)
{
    belro::OutputStage stage;
    stage.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    stage.mode = mode;
    // -12 dB is a linear gain of about 0.25.
    stage.thresholdGain = belro::dbToGain (-12.0f);
    stage.threshold = stage.thresholdGain;
    runStage (state, stageInputs().limiter, [&] (auto& block)
              { stage.process (block); });
}
} // namespace

BENCHMARK (outputStageShelves)->Unit (benchmark::kMicrosecond);
BENCHMARK (outputStageParallelCompressor)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (outputStage, limiter, 0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (outputStage, softClipper, 1)->Unit (benchmark::kMicrosecond);
