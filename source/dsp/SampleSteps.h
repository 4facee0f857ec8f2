#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace belro::steps
{
/** Runs four (i) for each whole group of four samples where SSE2 is available, then one (i) for
    each sample left (for every sample without SSE2). Blocks of a few dozen samples are common, so
    the elementwise steps are written out like this rather than left to the compiler, which puts
    overlap checks and remainder set-up before a loop over pointers it knows nothing about. */
template <typename Four, typename One>
inline void forEachSample (int numSamples, Four&& four, One&& one) noexcept
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; i + 4 <= numSamples; i += 4)
        four (i);
#endif
    for (; i < numSamples; ++i)
        one (i);
}

#if defined(__SSE2__) || defined(_M_X64)
/** Runs four (i, chain) for each whole group of four samples, the groups taking the two chains in
    turn so that two independent accumulations run side by side. Returns where the samples left
    begin. */
template <typename Four>
inline int forEachGroupOfFour (int numSamples, __m128 (&chains)[2], Four&& four) noexcept
{
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        four (i, chains[0]);
        four (i + 4, chains[1]);
    }
    if (i + 4 <= numSamples)
    {
        four (i, chains[0]);
        i += 4;
    }
    return i;
}

/** Clears the sign bits: the magnitudes, as std::abs gives them. */
inline __m128 magnitudes (__m128 x) noexcept
{
    return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}

/** The largest lane of magnitudes that hold no NaN: then every order of comparisons gives it.
    A maximum taken as _mm_max_ps (new, old) keeps old where either is NaN, so none enters. */
inline float largestLane (__m128 v) noexcept
{
    v = _mm_max_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_max_ss (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))));
}
#endif
} // namespace belro::steps
