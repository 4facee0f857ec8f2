// Instances of the bundle on several audio threads at once, and host calls on the message
// thread while audio runs. Built with ThreadSanitizer in CI.

#include "HostFixture.h"

#include <atomic>
#include <thread>

using namespace belro::test;

namespace
{
using Values = std::vector<std::pair<const char*, float>>;

const Values settings[] {
    {},
    { { "transSingle", 0.8f }, { "lenSingle", -0.5f }, { "clipMode", 0.0f }, { "threshold", -8.0f } },
    { { "bandMode", 0.0f }, { "transBand1", 0.7f }, { "lenBand3", 0.6f }, { "nyc", 0.3f }, { "air", 50.0f } },
    { { "bandMode", 0.0f }, { "soloBand2", 1.0f }, { "mix", 0.5f }, { "presence", 70.0f }, { "outputGain", -4.0f } },
};

class HostConcurrency : public HostTest
{
protected:
    ParameterUnits units;

    // Parameters go in before preparing, so the first block already starts from them.
    std::unique_ptr<juce::AudioPluginInstance> createWith (const Values& values)
    {
        auto instance = bundle.createInstance (48000.0, 512);
        if (instance != nullptr)
        {
            for (const auto& [id, value] : values)
                units.set (*instance, id, value);
            prepare (*instance, 48000.0, 512);
        }
        return instance;
    }
};

TEST_F (HostConcurrency, sixteenInstancesOnSeparateThreadsEachSoundAsIfAlone)
{
    constexpr int numInstances = 16;
    const auto input = drumLoop (2, 24000);

    // The references are rendered one at a time; each instance is destroyed before the next is
    // created, so no other instance from this test runs alongside it.
    std::vector<juce::AudioBuffer<float>> expected;
    for (const auto& values : settings)
    {
        auto alone = createWith (values);
        ASSERT_NE (alone, nullptr);
        expected.push_back (input);
        processInBlocks (*alone, expected.back(), 512);
    }

    // All instances and buffers exist before any thread starts, and neither vector changes size
    // afterwards. Each thread then touches only its own index.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<juce::AudioBuffer<float>> outputs (numInstances, input);
    for (int i = 0; i < numInstances; ++i)
    {
        // With four settings, instances 0, 4, 8 and 12 share the first one and instance 5 takes
        // the second. The check at the end uses the same modulo.
        instances.push_back (createWith (settings[i % std::size (settings)]));
        ASSERT_NE (instances.back(), nullptr);
    }

    std::atomic<int> waiting { numInstances };
    std::vector<std::thread> threads;
    for (int i = 0; i < numInstances; ++i)
        threads.emplace_back ([&, i]
                              {
            // Start together, so the instances really overlap.
            --waiting;
            // Each thread counts itself in and spins until the count reaches zero, which happens
            // when the sixteenth arrives.
            while (waiting.load() > 0)
                std::this_thread::yield();
            processInBlocks (*instances[(size_t) i], outputs[(size_t) i], 512); });
    for (auto& t : threads)
        t.join();

    for (int i = 0; i < numInstances; ++i)
        EXPECT_EQ (maxDifference (outputs[(size_t) i], expected[(size_t) i % std::size (settings)]), 0.0f) << i;
}

TEST_F (HostConcurrency, stateAndParameterCallsDuringPlaybackKeepTheAudioFinite)
{
    auto instance = createWith (settings[2]);
    ASSERT_NE (instance, nullptr);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
                       {
        auto loop = drumLoop (2, 48000);
        juce::AudioBuffer<float> block (2, 512);
        for (int start = 0; running.load(); start = (start + 512) % (loop.getNumSamples() - 512))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, loop, ch, start, 512);
            processBlock (*instance, block);
            if (! allFinite (block))
                finite = false;
            ++blocks;
        } });

    juce::Random random (4);
    juce::MemoryBlock saved;
    const auto& params = instance->getParameters();
    for (int round = 0; round < 30; ++round)
    {
        instance->getStateInformation (saved);
        for (int i = 0; i < units.getNumParameters(); ++i)
            params[i]->setValueNotifyingHost (random.nextFloat());
        pumpMessages();
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        pumpMessages();
    }

    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 0);
}
} // namespace
