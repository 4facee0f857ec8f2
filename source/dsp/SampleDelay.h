#pragma once

#include <cstddef>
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

    /** process(), telling whether every sample it gives out lies within ±level (a NaN counts as
        within). Only blocks of at most delay samples that need no wrap in the ring are measured, as
        they go out; any other block returns false. */
    bool processWithin (int channel, float* samples, int numSamples, float level) noexcept;

    /** Takes one channel of a block in as process() would and returns where its delayed samples
        lie, in one piece, in the ring; they stay there until the channel's next call. Returns
        nullptr, having taken nothing in, when they do not lie in one piece. */
    const float* delayInRing (int channel, const float* samples, int numSamples) noexcept;

    /** Takes one channel of a block in as process() would, without giving anything out. */
    void push (int channel, const float* samples, int numSamples) noexcept;

    /** The ring slots a channel's next numSamples samples go to, when they lie there in one piece,
        and, unless delayed is nullptr, where their delayed samples then lie, as delayInRing would
        give them, when those lie in one piece too; nullptr otherwise. Nothing is taken in: a
        caller that writes the samples there calls advance, and reads the delayed samples before
        the channel's next call. */
    float* slotsInRing (int channel, int numSamples, const float** delayed = nullptr) noexcept
    {
        float* ring = rings[(std::size_t) channel].data();
        const int write = writePositions[(std::size_t) channel];
        const int size = mask + 1;
        if (write + numSamples > size)
            return nullptr;

        if (delayed != nullptr)
        {
            // The conditions of delayInRing.
            const int read = (write - delay) & mask;
            if (numSamples > size - delay || read + numSamples > size)
                return nullptr;
            *delayed = ring + read;
        }
        return ring + write;
    }

    /** Counts numSamples samples written to the slots slotsInRing gave as taken in. */
    void advance (int channel, int numSamples) noexcept
    {
        auto& write = writePositions[(std::size_t) channel];
        write = (write + numSamples) & mask;
    }

private:
    /** The usual short block of process() in one pass, when it needs no wrap in the ring and no
        slot it reads is newer than the block; returns false, having done nothing, otherwise. With
        measured, within tells whether every sample given out lies within ±level. */
    template <bool measured>
    bool exchangeInOnePass (int channel, float* samples, int numSamples, float level, bool& within) noexcept;

    std::vector<std::vector<float>> rings;
    std::vector<int> writePositions;
    int maximum = 0;
    int mask = 0;
    int delay = 0;
};
} // namespace belro
