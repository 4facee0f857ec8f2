#pragma once

#include <atomic>

namespace belro
{
/** The per-block reading of every parameter the signal path uses.

    multiBand and threshold tell other threads what the last block processed while the audio
    thread writes them, so they are relaxed atomics: a reader sees this block's value or the
    previous one. The editor follows the parameters themselves, which change without audio.
*/
struct ParameterSnapshot
{
    float transBand[3] {};
    float lenBand[3] {};
    bool soloBand[3] {};
    bool muteBand[3] {};
    float transSingle = 0.0f;
    float lenSingle = 0.0f;
    float xoverLow = 800.0f;
    float xoverHigh = 8000.0f;
    float air = 0.0f;
    float presence = 0.0f;
    float nyc = 0.0f;
    std::atomic<float> threshold { 0.0f };
    std::atomic<bool> multiBand { false };
    bool bypassed = false;
    bool anySolo = false;
    int softClip = 1;

    /** 0 for a muted band, 0 for an unsoloed band while any band is soloed, otherwise 1. */
    float bandGate (int band) const noexcept
    {
        if (muteBand[band])
            return 0.0f;

        if (anySolo && ! soloBand[band])
            return 0.0f;

        return 1.0f;
    }
};
} // namespace belro
