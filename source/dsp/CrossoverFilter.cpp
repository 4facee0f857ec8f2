#include "CrossoverFilter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BELRO_CROSSOVER_SSE2 1
#endif

namespace belro
{
#if BELRO_CROSSOVER_SSE2
namespace
{
    // One second-order section per lane, as the first half of LinkwitzRileyFilter::processSample.
    struct Section
    {
        __m128 g, h, r2, r2PlusG;
        __m128 s1, s2;
        __m128 yH {}, yB {}, yL {};

        forcedinline void process (__m128 x) noexcept
        {
            yH = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (r2PlusG, s1)), s2), h);
            yB = _mm_add_ps (_mm_mul_ps (g, yH), s1);
            s1 = _mm_add_ps (_mm_mul_ps (g, yH), yB);
            yL = _mm_add_ps (_mm_mul_ps (g, yB), s2);
            s2 = _mm_add_ps (_mm_mul_ps (g, yB), yL);
        }

        // Lanes whose sample is not there yet, or no longer, keep their state.
        forcedinline void process (__m128 x, __m128 active) noexcept
        {
            const __m128 oldS1 = s1, oldS2 = s2;
            process (x);
            s1 = _mm_or_ps (_mm_and_ps (active, s1), _mm_andnot_ps (active, oldS1));
            s2 = _mm_or_ps (_mm_and_ps (active, s2), _mm_andnot_ps (active, oldS2));
        }

        // The one-output all-pass form: yL - R2 * yB + yH.
        forcedinline __m128 allpassed() const noexcept
        {
            return _mm_add_ps (_mm_sub_ps (yL, _mm_mul_ps (r2, yB)), yH);
        }
    };

    __m128 lanes (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }

    void setCoefficients (Section& section, float g0, float h0, float r0, float g1, float h1, float r1) noexcept
    {
        section.g = lanes (g0, g0, g1, g1);
        section.h = lanes (h0, h0, h1, h1);
        section.r2 = lanes (r0, r0, r1, r1);
        section.r2PlusG = lanes (r0 + g0, r0 + g0, r1 + g1, r1 + g1);
    }
} // namespace
#endif

void CrossoverFilter::splitThreeBands (CrossoverFilter& lowSplit,
                                       CrossoverFilter& highSplit,
                                       CrossoverFilter& lowAllpass,
                                       const float* const* input,
                                       int numChannels,
                                       int numSamples,
                                       float* const* low,
                                       float* const* mid,
                                       float* const* high) noexcept
{
    jassert (lowAllpass.allpass && numChannels >= 1 && numChannels <= maxChannels);

#if BELRO_CROSSOVER_SSE2
    // Three sections of four lanes, each lane one channel of one filter section, run as a pipeline.
    // lower: lowSplit's first section (lanes 0, 1) at sample t and its second (lanes 2, 3) at t - 2;
    // upper: highSplit's first section (lanes 0, 1) and lowAllpass (lanes 2, 3) at t - 4;
    // last: highSplit's second section (lanes 0, 1; lanes 2, 3 idle) at t - 6.
    // Each section's input was computed two steps before, never in the step just done, so the
    // recursions of the three sections never wait on each other and a step takes about as long as
    // one section's recursion.
    Section lower, upper, last;
    setCoefficients (lower, lowSplit.g, lowSplit.h, lowSplit.R2, lowSplit.g, lowSplit.h, lowSplit.R2);
    setCoefficients (upper, highSplit.g, highSplit.h, highSplit.R2, lowAllpass.g, lowAllpass.h, lowAllpass.R2);
    setCoefficients (last, highSplit.g, highSplit.h, highSplit.R2, highSplit.g, highSplit.h, highSplit.R2);
    // The states of the two channels lie side by side: each pair moves as one 8-byte half of a lane set.
    auto pack = [] (const float* lowHalf, const float* highHalf)
    {
        double halves[2];
        std::memcpy (halves, lowHalf, sizeof (double));
        std::memcpy (halves + 1, highHalf, sizeof (double));
        return _mm_castpd_ps (_mm_loadu_pd (halves));
    };
    lower.s1 = pack (lowSplit.s1, lowSplit.s3);
    lower.s2 = pack (lowSplit.s2, lowSplit.s4);
    upper.s1 = pack (highSplit.s1, lowAllpass.s1);
    upper.s2 = pack (highSplit.s2, lowAllpass.s2);
    last.s1 = pack (highSplit.s3, highSplit.s3);
    last.s2 = pack (highSplit.s4, highSplit.s4);

    const float* left = input[0];
    const float* right = input[numChannels - 1];
    const bool stereo = numChannels > 1;
    const __m128 zero = _mm_setzero_ps();
    // What the steps before handed on, newest first: the first section's low-pass (lanes 0, 1) and
    // all-pass (lanes 2, 3) outputs, upper's input, and upper's low-pass and all-pass outputs.
    __m128 first1 = zero, first2 = zero;
    __m128 upperInput1 = zero, upperInput2 = zero;
    __m128 upperL1 = zero, upperL2 = zero, upperAllpassed1 = zero, upperAllpassed2 = zero;

    auto store = [&] (int i, __m128 values, float* const* out)
    {
        _mm_store_ss (out[0] + i, values);
        if (stereo)
            _mm_store_ss (out[1] + i, _mm_shuffle_ps (values, values, _MM_SHUFFLE (1, 1, 1, 1)));
    };

    // The first six and the last six steps fill and drain the pipeline: only there do some sections
    // have no sample, and lanes without one keep their state.
    auto step = [&] (int t, auto edge)
    {
        constexpr bool atEdge = decltype (edge)::value;

        if (! atEdge || (t >= 6 && t < numSamples + 6))
        {
            last.process (upperL2);
            store (t - 6, last.yL, mid);
            store (t - 6, _mm_sub_ps (upperAllpassed2, last.yL), high);
            store (t - 6, _mm_movehl_ps (upperAllpassed2, upperAllpassed2), low);
        }
        upperL2 = upperL1;
        upperAllpassed2 = upperAllpassed1;

        if (! atEdge || (t >= 4 && t < numSamples + 4))
        {
            upper.process (upperInput2);
            upperL1 = upper.yL;
            upperAllpassed1 = upper.allpassed();
        }

        // Once neither half of lower has a sample, what it would hand on reaches only sections
        // that are skipped.
        if (atEdge && t >= numSamples + 2)
        {
            upperInput2 = upperInput1;
            return;
        }

        const __m128 x = t < numSamples ? _mm_unpacklo_ps (_mm_load_ss (left + t), _mm_load_ss (right + t))
                                        : zero;
        const __m128 lowerInput = _mm_movelh_ps (x, first2);
        if (atEdge)
        {
            const __m128 on = _mm_castsi128_ps (_mm_set1_epi32 (-1));
            lower.process (lowerInput, _mm_movelh_ps (t < numSamples ? on : zero, t >= 2 && t < numSamples + 2 ? on : zero));
        }
        else
        {
            lower.process (lowerInput);
        }

        // lowSplit's high-pass output of t - 2 into highSplit, its low-pass output into lowAllpass.
        upperInput2 = upperInput1;
        upperInput1 = _mm_shuffle_ps (_mm_sub_ps (first2, lower.yL), lower.yL, _MM_SHUFFLE (3, 2, 3, 2));
        first2 = first1;
        first1 = _mm_movelh_ps (lower.yL, lower.allpassed());
    };

    const int steps = numSamples + 6;
    int t = 0;
    for (; t < std::min (6, numSamples); ++t)
        step (t, std::true_type {});
    for (; t < numSamples; ++t)
        step (t, std::false_type {});
    for (; t < steps; ++t)
        step (t, std::true_type {});

    auto unpack = [] (__m128 v, float* lowHalf, float* highHalf)
    {
        double halves[2];
        _mm_storeu_pd (halves, _mm_castps_pd (v));
        std::memcpy (lowHalf, halves, sizeof (double));
        if (highHalf != nullptr)
            std::memcpy (highHalf, halves + 1, sizeof (double));
    };
    unpack (lower.s1, lowSplit.s1, lowSplit.s3);
    unpack (lower.s2, lowSplit.s2, lowSplit.s4);
    unpack (upper.s1, highSplit.s1, lowAllpass.s1);
    unpack (upper.s2, highSplit.s2, lowAllpass.s2);
    unpack (last.s1, highSplit.s3, nullptr);
    unpack (last.s2, highSplit.s4, nullptr);
#else
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float lowPart, upperPart;
            lowSplit.processSample (ch, input[ch][i], lowPart, upperPart);
            highSplit.processSample (ch, upperPart, mid[ch][i], high[ch][i]);
            low[ch][i] = lowAllpass.processSample (ch, lowPart);
        }
#endif
}
} // namespace belro
