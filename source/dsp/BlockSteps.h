#pragma once

#include "SampleSteps.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

/*  The elementwise steps of the block pipeline. They are plain loops, not FloatVectorOperations
    with its call and alignment set-up, which would dominate in the short blocks of small host
    buffers and automation splits.
*/
namespace belro::steps
{
inline void multiplyBy (float* samples, const float* factors, int numSamples) noexcept
{
    forEachSample (
        numSamples,
        [=] (int i)
        {
#if defined(__SSE2__) || defined(_M_X64)
            _mm_storeu_ps (samples + i, _mm_mul_ps (_mm_loadu_ps (samples + i), _mm_loadu_ps (factors + i)));
#endif
        },
        [=] (int i)
        { samples[i] *= factors[i]; });
}

inline void multiplyBy (float* samples, float factor, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] *= factor;
}

/** The detector signal: the average of the channels, summed from 0 as a loop over them would. */
inline void averageOfChannels (float* mono, const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels == 2)
    {
        const float* left = channels[0];
        const float* right = channels[1];
        forEachSample (
            numSamples,
            [=] (int i)
            {
#if defined(__SSE2__) || defined(_M_X64)
                const __m128 sum = _mm_add_ps (_mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (left + i)), _mm_loadu_ps (right + i));
                _mm_storeu_ps (mono + i, _mm_mul_ps (sum, _mm_set1_ps (0.5f)));
#endif
            },
            [=] (int i)
            { mono[i] = ((0.0f + left[i]) + right[i]) * 0.5f; });
        return;
    }

    const float scale = 1.0f / (float) numChannels;
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += channels[ch][i];
        mono[i] = sum * scale;
    }
}

/** The largest magnitude in the block, as AudioBuffer::getMagnitude gives it, in one pass; a NaN
    sample does not count. */
inline float peakOf (const float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = channels[ch];
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        __m128 peaks[2] { _mm_setzero_ps(), _mm_setzero_ps() };
        i = forEachGroupOfFour (numSamples, peaks, [samples] (int at, __m128& into)
                                { into = _mm_max_ps (magnitudes (_mm_loadu_ps (samples + at)), into); });
        peak = std::max (peak, largestLane (_mm_max_ps (peaks[0], peaks[1])));
#endif
        for (; i < numSamples; ++i)
            peak = std::max (peak, std::abs (samples[i]));
    }
    return peak;
}

/** One sample of a channel of the input: its magnitude into the peak, the host bypass delay's
    copy, the input gain (unless scaled is false: a gain of exactly 1 leaves the samples as they
    are) and the dry delay's copy. Returns the sample after the gain. */
template <bool scaled>
inline float takeInputSample (float* samples, float* hostCopy, float* dryCopy, float gain, int i, float& peak) noexcept
{
    const float x = samples[i];
    peak = std::max (peak, std::abs (x));
    hostCopy[i] = x;
    const float y = scaled ? x * gain : x;
    if (scaled)
        samples[i] = y;
    dryCopy[i] = y;
    return y;
}

#if defined(__SSE2__) || defined(_M_X64)
/** takeInputSample for a group of four. */
template <bool scaled>
inline __m128 takeInputFour (float* samples, float* hostCopy, float* dryCopy, __m128 gain, int at, __m128& peaks) noexcept
{
    const __m128 x = _mm_loadu_ps (samples + at);
    peaks = _mm_max_ps (magnitudes (x), peaks);
    _mm_storeu_ps (hostCopy + at, x);
    const __m128 y = scaled ? _mm_mul_ps (x, gain) : x;
    if (scaled)
        _mm_storeu_ps (samples + at, y);
    _mm_storeu_ps (dryCopy + at, y);
    return y;
}
#endif

/** One channel of the input in one pass; returns its peak as peakOf takes it. */
template <bool scaled>
inline float takeInputChannel (float* samples, float* hostCopy, float* dryCopy, float gain, int numSamples) noexcept
{
    float peak = 0.0f;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 factor = _mm_set1_ps (gain);
    __m128 peaks[2] { _mm_setzero_ps(), _mm_setzero_ps() };
    i = forEachGroupOfFour (numSamples, peaks, [&] (int at, __m128& into)
                            { takeInputFour<scaled> (samples, hostCopy, dryCopy, factor, at, into); });
    peak = largestLane (_mm_max_ps (peaks[0], peaks[1]));
#endif
    for (; i < numSamples; ++i)
        takeInputSample<scaled> (samples, hostCopy, dryCopy, gain, i, peak);
    return peak;
}

/** Both channels of a stereo input in one pass, as takeInputChannel takes each, with the detector
    signal averageOfChannels makes of them on the way; returns the peak of both. */
template <bool scaled>
inline float takeStereoInput (float* const* samples, float* const* hostCopies, float* const* dryCopies, float* mono, float gain, int numSamples) noexcept
{
    float peak = 0.0f;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 factor = _mm_set1_ps (gain);
    __m128 peaks[2] { _mm_setzero_ps(), _mm_setzero_ps() };
    i = forEachGroupOfFour (numSamples, peaks, [&] (int at, __m128& into)
                            {
                                const __m128 left = takeInputFour<scaled> (samples[0], hostCopies[0], dryCopies[0], factor, at, into);
                                const __m128 right = takeInputFour<scaled> (samples[1], hostCopies[1], dryCopies[1], factor, at, into);
                                _mm_storeu_ps (mono + at, _mm_mul_ps (_mm_add_ps (_mm_add_ps (_mm_setzero_ps(), left), right), _mm_set1_ps (0.5f))); });
    peak = largestLane (_mm_max_ps (peaks[0], peaks[1]));
#endif
    for (; i < numSamples; ++i)
    {
        const float left = takeInputSample<scaled> (samples[0], hostCopies[0], dryCopies[0], gain, i, peak);
        const float right = takeInputSample<scaled> (samples[1], hostCopies[1], dryCopies[1], gain, i, peak);
        mono[i] = ((0.0f + left) + right) * 0.5f;
    }
    return peak;
}

/** wet = the sum of gains[k] · bands[k] over the first numBands (1 ... 3) pairs, starting at 0 and
    taking them in order, as an accumulator would. */
inline void sumShapedBands (float* wet, const float* const* gains, const float* const* bands, int numBands, int numSamples) noexcept
{
    const float* g0 = gains[0];
    const float* b0 = bands[0];
    const float* g1 = gains[std::min (1, numBands - 1)];
    const float* b1 = bands[std::min (1, numBands - 1)];
    const float* g2 = gains[numBands - 1];
    const float* b2 = bands[numBands - 1];
    if (numBands == 1)
        forEachSample (
            numSamples,
            [=] (int i)
            {
#if defined(__SSE2__) || defined(_M_X64)
                _mm_storeu_ps (wet + i, _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (_mm_loadu_ps (g0 + i), _mm_loadu_ps (b0 + i))));
#endif
            },
            [=] (int i)
            { wet[i] = 0.0f + g0[i] * b0[i]; });
    else if (numBands == 2)
        forEachSample (
            numSamples,
            [=] (int i)
            {
#if defined(__SSE2__) || defined(_M_X64)
                const __m128 first = _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (_mm_loadu_ps (g0 + i), _mm_loadu_ps (b0 + i)));
                _mm_storeu_ps (wet + i, _mm_add_ps (first, _mm_mul_ps (_mm_loadu_ps (g1 + i), _mm_loadu_ps (b1 + i))));
#endif
            },
            [=] (int i)
            { wet[i] = (0.0f + g0[i] * b0[i]) + g1[i] * b1[i]; });
    else
        forEachSample (
            numSamples,
            [=] (int i)
            {
#if defined(__SSE2__) || defined(_M_X64)
                const __m128 first = _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (_mm_loadu_ps (g0 + i), _mm_loadu_ps (b0 + i)));
                const __m128 second = _mm_add_ps (first, _mm_mul_ps (_mm_loadu_ps (g1 + i), _mm_loadu_ps (b1 + i)));
                _mm_storeu_ps (wet + i, _mm_add_ps (second, _mm_mul_ps (_mm_loadu_ps (g2 + i), _mm_loadu_ps (b2 + i))));
#endif
            },
            [=] (int i)
            { wet[i] = ((0.0f + g0[i] * b0[i]) + g1[i] * b1[i]) + g2[i] * b2[i]; });
}

/** sum = 0 + low + mid + high, added in that order. */
inline void sumOfThree (float* sum, const float* low, const float* mid, const float* high, int numSamples) noexcept
{
    forEachSample (
        numSamples,
        [=] (int i)
        {
#if defined(__SSE2__) || defined(_M_X64)
            const __m128 lowAndMid = _mm_add_ps (_mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (low + i)), _mm_loadu_ps (mid + i));
            _mm_storeu_ps (sum + i, _mm_add_ps (lowAndMid, _mm_loadu_ps (high + i)));
#endif
        },
        [=] (int i)
        { sum[i] = 0.0f + low[i] + mid[i] + high[i]; });
}
} // namespace belro::steps
