#include "SampleDelay.h"

#include <algorithm>
#include <cmath>

namespace belro
{
void SampleDelay::prepare (int numChannels, int maximumDelay)
{
    maximum = std::max (0, maximumDelay);
    int size = 1;
    while (size < maximum + 1)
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

    for (int i = 0; i < numSamples; ++i)
    {
        ring[write] = samples[i];
        samples[i] = ring[(write - delay) & mask];
        write = (write + 1) & mask;
    }

    writePositions[(size_t) channel] = write;
}
} // namespace belro
