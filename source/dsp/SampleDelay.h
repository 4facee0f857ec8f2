#pragma once

#include <vector>

namespace belro
{
/** A whole-sample delay line per channel: each output is the input of delay samples earlier.

    It behaves like juce::dsp::DelayLine without interpolation (a fractional delay is rounded
    down), but moves whole segments of a block through a power-of-two ring, not one sample at a time.
*/
class SampleDelay
{
public:
    void prepare (int numChannels, int maximumDelay);
    void setDelay (float newDelay) noexcept;
    int getDelay() const noexcept { return delay; }
    int getNumChannels() const noexcept { return (int) rings.size(); }
    void reset() noexcept;

    /** Delays one channel of a block in place. */
    void process (int channel, float* samples, int numSamples) noexcept;

    /** Takes one channel of a block in as process() would and returns where its delayed samples
        lie, in one piece, in the ring; they stay there until the channel's next call. Returns
        nullptr, having taken nothing in, when they do not lie in one piece. */
    const float* delayInRing (int channel, const float* samples, int numSamples) noexcept;

    /** Takes one channel of a block in as process() would, without giving anything out. */
    void push (int channel, const float* samples, int numSamples) noexcept;

private:
    std::vector<std::vector<float>> rings;
    std::vector<int> writePositions;
    int maximum = 0;
    int mask = 0;
    int delay = 0;
};
} // namespace belro
