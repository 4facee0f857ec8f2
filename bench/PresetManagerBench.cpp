#include "TestHome.h"
#include "presets/PresetManager.h"
#include "processor/BelroAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace
{
// Constructs processors one after another; only the constructor is timed, the preset manager's
// file work (folders, migration, the factory files and their scan) included.
template <typename BeforeEach>
void timeConstruction (benchmark::State& state, BeforeEach&& beforeEach)
{
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::optional<BelroAudioProcessor> processor;
    processor.emplace();
    processor.reset();

    for (auto _ : state)
    {
        state.PauseTiming();
        beforeEach();
        state.ResumeTiming();

        processor.emplace();
        benchmark::DoNotOptimize (processor->presetManager.getFactoryNames().size());

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

// The first instance on a machine: no preset folders, all 30 factory files to write.
void BM_ProcessorConstructionFirstStart (benchmark::State& state)
{
    timeConstruction (state, []
                      { belro::getPresetRoot().deleteRecursively(); });
}

// Every later instance: the folders and intact factory files are already there.
void BM_ProcessorConstructionWarmStart (benchmark::State& state)
{
    timeConstruction (state, [] {});
}
} // namespace

BENCHMARK (BM_ProcessorConstructionFirstStart)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorConstructionWarmStart)->Unit (benchmark::kMillisecond);
