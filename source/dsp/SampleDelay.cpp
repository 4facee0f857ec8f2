#include "SampleDelay.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace belro
{
namespace
{
    // Room in the ring beyond the longest delay, so a whole block moves through it in few copies.
    constexpr int segmentRoom = 512;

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

bool SampleDelay::processWithin (int channel, float* samples, int numSamples, float level) noexcept
{
    float* ring = rings[(size_t) channel].data();
    const int write = writePositions[(size_t) channel];
    const int size = mask + 1;

    // The short block of process(), measured as it goes out.
    const int oldest = (write - delay) & mask;
    if (! (numSamples <= delay && write + numSamples <= size && oldest + numSamples <= size))
    {
        process (channel, samples, numSamples);
        return false;
    }

    float* in = ring + write;
    const float* out = ring + oldest;
    bool beyond = false;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Some sample lies beyond the level exactly when the largest magnitude does. The maximum
    // keeps its second operand where either is NaN, so a NaN never enters it.
    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 largest[2] { _mm_setzero_ps(), _mm_setzero_ps() };
    auto exchange = [&] (int at, __m128& into)
    {
        const __m128 delayed = _mm_loadu_ps (out + at);
        _mm_storeu_ps (in + at, _mm_loadu_ps (samples + at));
        _mm_storeu_ps (samples + at, delayed);
        into = _mm_max_ps (_mm_and_ps (delayed, magnitudeBits), into);
    };
    for (; i + 8 <= numSamples; i += 8)
    {
        exchange (i, largest[0]);
        exchange (i + 4, largest[1]);
    }
    if (i + 4 <= numSamples)
    {
        exchange (i, largest[0]);
        i += 4;
    }
    beyond = _mm_movemask_ps (_mm_cmpgt_ps (_mm_max_ps (largest[0], largest[1]), _mm_set1_ps (level))) != 0;
#endif
    for (; i < numSamples; ++i)
    {
        const float delayed = out[i];
        in[i] = samples[i];
        samples[i] = delayed;
        beyond |= std::abs (delayed) > level;
    }
    writePositions[(size_t) channel] = (write + numSamples) & mask;
    return ! beyond;
}

void SampleDelay::process (int channel, float* samples, int numSamples) noexcept
{
    float* ring = rings[(size_t) channel].data();
    int write = writePositions[(size_t) channel];
    const int size = mask + 1;

    // The usual short block: no wrap on either side, and every slot read is older than the block,
    // so each sample can go in and come out in one pass.
    const int oldest = (write - delay) & mask;
    if (numSamples <= delay && write + numSamples <= size && oldest + numSamples <= size)
    {
        float* in = ring + write;
        const float* out = ring + oldest;
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        for (; i + 4 <= numSamples; i += 4)
        {
            const __m128 delayed = _mm_loadu_ps (out + i);
            _mm_storeu_ps (in + i, _mm_loadu_ps (samples + i));
            _mm_storeu_ps (samples + i, delayed);
        }
#endif
        for (; i < numSamples; ++i)
        {
            const float delayed = out[i];
            in[i] = samples[i];
            samples[i] = delayed;
        }
        writePositions[(size_t) channel] = (write + numSamples) & mask;
        return;
    }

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
