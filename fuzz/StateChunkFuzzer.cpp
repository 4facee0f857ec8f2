// Arbitrary bytes as a host state chunk, loaded into a live processor that then processes a block.
// Traps on a non-finite output sample or a parameter that has left its range.

#include "processor/BelroAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The processor's preset manager creates folders under HOME, so HOME points at a private
    temporary folder that is removed again at exit. */
struct TemporaryHome
{
    TemporaryHome()
    {
        char pattern[] = "/tmp/belro-fuzz-home-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            __builtin_trap();

        folder = pattern;
        setenv ("HOME", pattern, 1);
    }

    ~TemporaryHome() { juce::File (folder).deleteRecursively(); }

    juce::String folder;
};

struct Fixture
{
    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;
    juce::MemoryBlock freshState;
    juce::AudioBuffer<float> input { 2, blockSize };
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    Fixture()
    {
        processor.getStateInformation (freshState);
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);

        // A decaying noise burst like a drum hit, loud enough to reach the limiter.
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, std::exp (-(float) i / 120.0f) * (2.0f * random.nextFloat() - 1.0f));
    }

    void checkParameters()
    {
        for (auto* parameter : processor.getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr)
                continue;

            const float normalised = ranged->getValue();
            const float value = processor.apvts.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();

            if (! (normalised >= 0.0f && normalised <= 1.0f))
                __builtin_trap();
            if (! (value >= range.start && value <= range.end))
                __builtin_trap();
        }
    }

    void processOneBlock()
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    __builtin_trap();

        if (! std::isfinite (processor.inputPeak.load()) || ! std::isfinite (processor.outputPeak.load()))
            __builtin_trap();
    }

    void run (const uint8_t* data, size_t size)
    {
        // Every input starts from the same state, so a finding reproduces from its file alone.
        processor.setStateInformation (freshState.getData(), (int) freshState.getSize());
        processor.prepareToPlay (sampleRate, blockSize);

        processor.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
        checkParameters();
        processOneBlock();
        checkParameters();

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        checkParameters();
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fixture().run (data, size);
    return 0;
}
