#include "ProcessorAccess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>

// The sanitizers bring their own allocator; replacing it there would break the binary, so the
// counting allocator exists only in plain builds (the suite is labelled nosan).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BELRO_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BELRO_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef BELRO_COUNT_ALLOCATIONS
#define BELRO_COUNT_ALLOCATIONS 1
#endif

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
} // namespace

#if BELRO_COUNT_ALLOCATIONS
// Every heap allocation of this binary passes through here: operator new, and the C allocation
// functions that JUCE's HeapBlock uses. While counting is on, each one is counted.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
void count() noexcept
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocateNoThrow (std::size_t size) noexcept
{
    count();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* allocate (std::size_t size)
{
    if (void* p = allocateNoThrow (size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }

extern "C" void* malloc (std::size_t size)
{
    count();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    count();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    __libc_free (p);
}
#endif

namespace
{
using belro::test::setParameter;

struct Mode
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

const Mode modes[] {
    { "singleBandLimiter", { { "transSingle", 1.0f }, { "lenSingle", -1.0f }, { "nyc", 0.5f }, { "air", 100.0f }, { "presence", 100.0f }, { "clipMode", 0.0f }, { "threshold", -20.0f }, { "mix", 0.5f } } },
    { "singleBandSoftClipper", { { "transSingle", -1.0f }, { "lenSingle", 1.0f }, { "nyc", 0.2f }, { "air", 30.0f }, { "threshold", -10.0f } } },
    { "multiBandLimiter", { { "bandMode", 0.0f }, { "transBand1", 1.0f }, { "transBand2", -1.0f }, { "transBand3", 0.5f }, { "lenBand1", -0.5f }, { "lenBand2", 1.0f }, { "lenBand3", -1.0f }, { "nyc", 0.5f }, { "air", 100.0f }, { "presence", 50.0f }, { "clipMode", 0.0f }, { "threshold", -12.0f }, { "soloBand2", 1.0f }, { "soloBand3", 1.0f } } },
    { "multiBandSoftClipper", { { "bandMode", 0.0f }, { "transBand1", 0.7f }, { "transBand2", 0.7f }, { "transBand3", 0.7f }, { "lenBand1", 0.7f }, { "lenBand2", 0.7f }, { "lenBand3", 0.7f }, { "nyc", 0.3f }, { "air", 60.0f }, { "presence", 60.0f }, { "threshold", -6.0f }, { "mix", 0.8f } } },
};

TEST (AllocationCounter, seesAnAllocationMadeWhileCounting)
{
    if (! BELRO_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "no counting allocator in a sanitizer build";

    allocations = 0;
    counting = true;
    auto* buffer = new juce::AudioBuffer<float> (2, 64);
    counting = false;
    delete buffer;
    EXPECT_GE (allocations.load(), 2);
}

class ProcessBlockAllocations : public ::testing::TestWithParam<Mode>
{
protected:
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_P (ProcessBlockAllocations, areNoneForBlocksUpToThePreparedSize)
{
    if (! BELRO_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "no counting allocator in a sanitizer build";

    constexpr int preparedSize = 512;
    BelroAudioProcessor processor;
    for (const auto& [id, value] : GetParam().settings)
        setParameter (processor, id, value);
    processor.setPlayConfigDetails (2, 2, 48000.0, preparedSize);
    processor.prepareToPlay (48000.0, preparedSize);

    juce::AudioBuffer<float> audio (2, preparedSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    auto fill = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < preparedSize; ++i)
                audio.setSample (ch, i, (i % 97 == 0 ? 1.0f : 0.2f) * (2.0f * random.nextFloat() - 1.0f));
    };

    // Let the latency report settle before counting: it talks to the host the first time.
    fill();
    processor.processBlock (audio, midi);

    // Automation between blocks makes every coefficient set recompute; the values are stored as
    // the parameters' listeners store them, since a host's own notification is not ours to count.
    const std::pair<const char*, float> moves[] { { "threshold", -7.0f }, { "xoverLow", 300.0f }, { "xoverHigh", 5000.0f }, { "air", 20.0f }, { "presence", 70.0f }, { "inputGain", -3.0f }, { "outputGain", 2.0f } };
    auto automate = [&] (int repeat)
    {
        for (const auto& [id, offset] : moves)
        {
            auto* value = processor.apvts.getRawParameterValue (id);
            value->store (value->load() + (repeat % 2 == 0 ? offset : -offset) * 0.1f);
        }
    };

    allocations = 0;
    counting = true;
    // 1, 16 and 32 frames as small host buffers and automation splits hand them over.
    for (int size : { 512, 1, 0, 100, 511, 64, 65, 512, 3, 256, 16, 32, 1, 32, 16 })
    {
        fill();
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, size);
        for (int repeat = 0; repeat < 20; ++repeat)
        {
            automate (repeat);
            processor.processBlock (block, midi);
        }
    }
    counting = false;

    EXPECT_EQ (allocations.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (EveryStageOn, ProcessBlockAllocations, ::testing::ValuesIn (modes), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
