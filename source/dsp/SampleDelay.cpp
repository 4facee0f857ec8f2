#include "SampleDelay.h"

#include "SampleSteps.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace belro
{
namespace
{
    // Room in the ring beyond the longest delay, so a whole block moves through it in few copies
    // and the block paths that need their samples in one piece (slots and delayed samples alike)
    // find them so in most blocks: with 512-sample blocks in a ring of 2048 the delayed samples
    // wrap in one block of four, not one of two.
    constexpr int segmentRoom = 1024;

    // Short segments (small host buffers) are copied inline: a library call per segment would
    // cost more than the copy itself.
    void copySegment (const float* source, int numSamples, float* destination) noexcept
    {
        if (numSamples >= 128)
        {
            std::copy (source, source + numSamples, destination);
            return;
        }

        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        for (; i + 4 <= numSamples; i += 4)
            _mm_storeu_ps (destination + i, _mm_loadu_ps (source + i));
#endif
        for (; i < numSamples; ++i)
            destination[i] = source[i];
    }
} // namespace

void SampleDelay::prepare (int numChannels, int maximumDelay)
{
    maximum = std::max (0, maximumDelay);
    int size = 1;
    while (size < maximum + 1 + segmentRoom)
        size *= 2;

    mask = size - 1;
    rings.assign ((size_t) numChannels, std::vector<float> ((size_t) size, 0.0f));
    writePositions.assign ((size_t) numChannels, 0);
}

void SampleDelay::setDelay (float newDelay) noexcept
{
    delay = (int) std::floor (std::clamp (newDelay, 0.0f, (float) maximum));
}

void SampleDelay::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    std::fill (writePositions.begin(), writePositions.end(), 0);
}

// Inlined into both callers: short blocks reach them once per channel, and a call would cost
// about as much as the exchange.
template <bool measured>
[[gnu::always_inline]] inline bool SampleDelay::exchangeInOnePass (int channel, float* samples, int numSamples, float level, bool& within) noexcept
{
    float* ring = rings[(size_t) channel].data();
    const int write = writePositions[(size_t) channel];
    const int size = mask + 1;

    // The usual short block: no wrap on either side, and every slot read is older than the block,
    // so each sample can go in and come out in one pass.
    const int oldest = (write - delay) & mask;
    if (! (numSamples <= delay && write + numSamples <= size && oldest + numSamples <= size))
        return false;

    float* in = ring + write;
    const float* out = ring + oldest;
    bool beyond = false;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Some sample lies beyond the level exactly when the largest magnitude does; a NaN never
    // enters the maximum.
    __m128 largest[2] { _mm_setzero_ps(), _mm_setzero_ps() };
    i = steps::forEachGroupOfFour (numSamples, largest, [&] (int at, __m128& into)
                                   {
                                       const __m128 delayed = _mm_loadu_ps (out + at);
                                       _mm_storeu_ps (in + at, _mm_loadu_ps (samples + at));
                                       _mm_storeu_ps (samples + at, delayed);
                                       if constexpr (measured)
                                           into = _mm_max_ps (steps::magnitudes (delayed), into); });
    if constexpr (measured)
        beyond = _mm_movemask_ps (_mm_cmpgt_ps (_mm_max_ps (largest[0], largest[1]), _mm_set1_ps (level))) != 0;
#endif
    for (; i < numSamples; ++i)
    {
        const float delayed = out[i];
        in[i] = samples[i];
        samples[i] = delayed;
        if constexpr (measured)
            beyond |= std::abs (delayed) > level;
    }
    writePositions[(size_t) channel] = (write + numSamples) & mask;
    within = ! beyond;
    return true;
}

bool SampleDelay::processWithin (int channel, float* samples, int numSamples, float level) noexcept
{
    bool within = false;
    if (exchangeInOnePass<true> (channel, samples, numSamples, level, within))
        return within;

    process (channel, samples, numSamples);
    return false;
}

void SampleDelay::process (int channel, float* samples, int numSamples) noexcept
{
    bool within = false;
    if (exchangeInOnePass<false> (channel, samples, numSamples, 0.0f, within))
        return;

    float* ring = rings[(size_t) channel].data();
    int write = writePositions[(size_t) channel];
    const int size = mask + 1;

    // A segment of at most size - delay samples is written whole before it is read back: none of
    // the ring slots it reads has been overwritten by a newer sample of the same segment.
    while (numSamples > 0)
    {
        const int n = std::min (numSamples, size - delay);

        const int firstWrite = std::min (n, size - write);
        copySegment (samples, firstWrite, ring + write);
        copySegment (samples + firstWrite, n - firstWrite, ring);

        const int read = (write - delay) & mask;
        const int firstRead = std::min (n, size - read);
        copySegment (ring + read, firstRead, samples);
        copySegment (ring, n - firstRead, samples + firstRead);

        write = (write + n) & mask;
        samples += n;
        numSamples -= n;
    }

    writePositions[(size_t) channel] = write;
}
const float* SampleDelay::delayInRing (int channel, const float* samples, int numSamples) noexcept
{
    float* ring = rings[(size_t) channel].data();
    const int write = writePositions[(size_t) channel];
    const int size = mask + 1;
    const int read = (write - delay) & mask;

    // The slots read are the delay's older samples and then the block's own first ones; the
    // block must not overwrite the older ones, nor the read wrap round the ring.
    if (numSamples > size - delay || read + numSamples > size)
        return nullptr;

    const int first = std::min (numSamples, size - write);
    std::copy (samples, samples + first, ring + write);
    std::copy (samples + first, samples + numSamples, ring);
    writePositions[(size_t) channel] = (write + numSamples) & mask;
    return ring + read;
}

void SampleDelay::push (int channel, const float* samples, int numSamples) noexcept
{
    float* ring = rings[(size_t) channel].data();
    int write = writePositions[(size_t) channel];
    const int size = mask + 1;

    // Only the last size samples can ever be read back.
    if (numSamples > size)
    {
        write = (write + numSamples - size) & mask;
        samples += numSamples - size;
        numSamples = size;
    }

    const int first = std::min (numSamples, size - write);
    std::copy (samples, samples + first, ring + write);
    std::copy (samples + first, samples + numSamples, ring);
    writePositions[(size_t) channel] = (write + numSamples) & mask;
}
} // namespace belro
