#include "TestHome.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

int savedInterfaceSize (BelroAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    return xml != nullptr ? xml->getIntAttribute ("guiScale", -1) : -2;
}
} // namespace

// A host saving and restoring the project on a worker thread while the user opens the window and
// picks sizes: the interface size lives in the same tree the save copies and the load replaces.
TEST (StateConcurrency, savesAndLoadsOnAWorkerThreadWhileEditorsOpenAndChangeSizeWithoutRaces)
{
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;

    std::atomic<bool> running { true };
    std::atomic<int> cycles { 0 };
    std::thread host (
        [&]
        {
            while (running.load())
            {
                juce::MemoryBlock chunk;
                processor.getStateInformation (chunk);
                processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
                cycles.fetch_add (1);
            }
        });

    int editors = 0;
    const auto started = Clock::now();
    while (Clock::now() - started < std::chrono::seconds (30)
           && (Clock::now() - started < std::chrono::seconds (2) || editors < 10 || cycles.load() < 10))
    {
        BelroAudioProcessorEditor editor (processor);
        for (int size : { 0, 2, 1 })
            editor.setInterfaceSize (size);
        ++editors;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    running.store (false);
    host.join();

    EXPECT_GE (editors, 10);
    EXPECT_GE (cycles.load(), 10);
    // A load may have brought back a size saved a moment before the last choice.
    const auto saved = savedInterfaceSize (processor);
    EXPECT_TRUE (saved >= 0 && saved <= 2) << saved;

    BelroAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getInterfaceSize(), saved);
    editor.setInterfaceSize (0);
    EXPECT_EQ (savedInterfaceSize (processor), 0);
}
