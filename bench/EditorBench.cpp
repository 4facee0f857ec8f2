// What the open editor costs the message thread: one whole frame painted at each interface
// size with live audio behind it, and the message thread's CPU share in a real host window.

#include "DrumLoop.h"
#include "TestHome.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/SettingsPanel.h"
#include "processor/BelroAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Runs every editor timer that shows audio (meters, display, band-mode following), as the
    33 ms and 125 ms ticks do, so each frame paints what has just been played. */
void tickTimers (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (dynamic_cast<juce::TooltipWindow*> (child) != nullptr || dynamic_cast<belro::SettingsPanel*> (child) != nullptr)
            continue;

        if (auto* timer = dynamic_cast<juce::Timer*> (child))
            timer->timerCallback();

        tickTimers (*child);
    }
}

// One frame: about 33 ms of audio through the processor and the timers, then the whole window
// painted by JUCE's software renderer, as the Linux and Windows peers paint it. Only the paint
// is timed.
void BM_EditorPaintFrame (benchmark::State& state)
{
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;
    processor.apvts.state.setProperty ("guiScale", (int) state.range (0), nullptr);
    // Multi-band with the spectrum and every stage on: the busiest picture.
    for (const auto& [id, value] : { std::pair { "bandMode", 0.0f }, std::pair { "transBand1", 0.6f }, std::pair { "nyc", 0.4f }, std::pair { "threshold", -9.0f } })
        processor.apvts.getParameter (id)->setValueNotifyingHost (processor.apvts.getParameter (id)->convertTo0to1 (value));
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto loop = belro::bench::makeDrumLoop (sampleRate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, loop, ch, position, blockSize);
            position = (position + blockSize) % (loop.getNumSamples() - blockSize);
            processor.processBlock (block, midi);
        }
    };

    BelroAudioProcessorEditor editor (processor);
    juce::Image frame (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);

    // Fill the history and the spectrum before timing.
    for (int i = 0; i < 60; ++i)
    {
        play (3);
        tickTimers (editor);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        play (3);
        tickTimers (editor);
        state.ResumeTiming();

        juce::Graphics g (frame);
        editor.paintEntireComponent (g, true);
    }

    state.counters["width"] = editor.getWidth();
    state.counters["height"] = editor.getHeight();
}

BENCHMARK (BM_EditorPaintFrame)->Arg (0)->Arg (1)->Arg (2)->ArgName ("size")->Unit (benchmark::kMillisecond);

int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The built bundle in JUCE's VST3 host, drum audio on its own thread at the real-time pace, and
// the message thread (the caller's) measured over 10 s with the plug-in's window open (1) or
// closed (0). cpu_percent is that thread's CPU time as a share of one core; the editor's cost is
// the difference between the two runs.
void BM_HostMessageThreadCpu (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    XSetErrorHandler (ignoreXError);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, BELRO_VST3_BUNDLE);
    if (found.size() != 1)
    {
        state.SkipWithError ("the bundle did not load");
        return;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
    instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    // Multi-band, so the spectrum is drawn as well. A hosted VST3 parameter's ID is its number,
    // so the switch is found by its name.
    auto multiBand = false;
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (100) == "Single/Multi")
        {
            parameter->setValueNotifyingHost (0.0f);
            multiBand = parameter->getCurrentValueAsText() == "Multi Band";
        }

    if (! multiBand)
    {
        state.SkipWithError ("the band mode could not be set");
        return;
    }

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
        const auto loop = belro::bench::makeDrumLoop (sampleRate);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds (blockSize * 1000000 / (int) sampleRate);
        auto due = std::chrono::steady_clock::now();
        for (int position = 0; running.load(); position = (position + blockSize) % (loop.getNumSamples() - blockSize))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, loop, ch, position, blockSize);
            instance->processBlock (block, midi);
            due += period;
            std::this_thread::sleep_until (due);
        } });

    std::unique_ptr<juce::AudioProcessorEditor> window;
    if (state.range (0) != 0)
    {
        window.reset (instance->createEditorIfNeeded());
        window->setTopLeftPosition (40, 40);
        window->addToDesktop (0);
        window->setVisible (true);
    }

    // Let the window settle before measuring.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10000);
        cpu += threadCpuSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    }

    window.reset();
    running = false;
    audio.join();
    instance->releaseResources();

    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

BENCHMARK (BM_HostMessageThreadCpu)->Arg (0)->Arg (1)->ArgName ("windowOpen")->Iterations (1)->Repetitions (3)->DisplayAggregatesOnly (true)->UseRealTime()->Unit (benchmark::kSecond);
} // namespace
