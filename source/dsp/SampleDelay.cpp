#include "SampleDelay.h"

#include <algorithm>
#include <cmath>

namespace belro
{
namespace
{
    // Room in the ring beyond the longest delay, so a whole block moves through it in few copies.
    constexpr int segmentRoom = 512;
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

void SampleDelay::process (int channel, float* samples, int numSamples) noexcept
{
    float* ring = rings[(size_t) channel].data();
    int write = writePositions[(size_t) channel];
    const int size = mask + 1;

    // A segment of at most size - delay samples is written whole before it is read back: none of
    // the ring slots it reads has been overwritten by a newer sample of the same segment.
    while (numSamples > 0)
    {
        const int n = std::min (numSamples, size - delay);

        const int firstWrite = std::min (n, size - write);
        std::copy (samples, samples + firstWrite, ring + write);
        std::copy (samples + firstWrite, samples + n, ring);

        const int read = (write - delay) & mask;
        const int firstRead = std::min (n, size - read);
        std::copy (ring + read, ring + read + firstRead, samples);
        std::copy (ring, ring + (n - firstRead), samples + firstRead);

        write = (write + n) & mask;
        samples += n;
        numSamples -= n;
    }

    writePositions[(size_t) channel] = write;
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
