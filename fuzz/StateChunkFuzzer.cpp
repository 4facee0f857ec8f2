// Arbitrary bytes as a host state chunk, loaded into a live processor that then processes a block.
// Traps on a non-finite output sample, a parameter that has left its range, or a chunk whose
// settings change when they are saved and loaded again.

#include "processor/BelroAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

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

/** One processor serves every input. Between inputs it returns to its defaults without the
    loader under test: the pristine tree is handed back directly and the DSP prepared again, and
    the result is checked, so a chunk that leaves something behind traps on its own input
    instead of colouring the next one. */
struct Fixture
{
    TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;
    juce::ValueTree pristine;
    std::vector<float> defaults;
    // Each parameter with its value in real units, looked up once.
    std::vector<std::pair<juce::RangedAudioParameter*, std::atomic<float>*>> ranged;
    juce::AudioBuffer<float> input { 2, blockSize };
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::MemoryBlock saved;
    std::vector<float> loaded;

    Fixture()
    {
        pristine = processor.apvts.copyState();
        for (auto* parameter : processor.getParameters())
        {
            defaults.push_back (parameter->getValue());
            if (auto* withRange = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ranged.emplace_back (withRange, processor.apvts.getRawParameterValue (withRange->paramID));
        }

        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // A decaying noise burst like a drum hit, loud enough to reach the limiter.
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, std::exp (-(float) i / 120.0f) * (2.0f * random.nextFloat() - 1.0f));

        // What a refused chunk leaves is the defaults, so they are processed once, here.
        processOneBlock();
        resetToDefaults();
    }

    void checkParameters()
    {
        for (const auto& [parameter, value] : ranged)
        {
            const float normalised = parameter->getValue();
            const auto& range = parameter->getNormalisableRange();

            if (! (normalised >= 0.0f && normalised <= 1.0f))
                __builtin_trap();
            if (! (value->load() >= range.start && value->load() <= range.end))
                __builtin_trap();
        }
    }

    /** Every parameter at its default and the tree equal to a fresh processor's. */
    bool isAtDefaults()
    {
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (parameters.getUnchecked (i)->getValue() != defaults[(size_t) i])
                return false;

        return processor.apvts.state.isEquivalentTo (pristine);
    }

    void resetToDefaults()
    {
        processor.apvts.replaceState (pristine.createCopy());
        processor.prepareToPlay (sampleRate, blockSize);
        if (! isAtDefaults())
            __builtin_trap();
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
        processor.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
        checkParameters();

        // A refused chunk leaves the defaults, which the fixture has already processed.
        if (isAtDefaults())
            return;

        loaded.clear();
        for (auto* parameter : processor.getParameters())
            loaded.push_back (parameter->getValue());

        processOneBlock();
        checkParameters();

        // A project saved after the chunk was loaded must come back as it was.
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        checkParameters();
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (parameters.getUnchecked (i)->getValue() != loaded[(size_t) i])
                __builtin_trap();

        resetToDefaults();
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
