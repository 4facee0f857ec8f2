#include "CrossoverFilter.h"

#include <algorithm>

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

        void process (__m128 x, __m128& yH, __m128& yB, __m128& yL) noexcept
        {
            yH = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (r2PlusG, s1)), s2), h);
            yB = _mm_add_ps (_mm_mul_ps (g, yH), s1);
            s1 = _mm_add_ps (_mm_mul_ps (g, yH), yB);
            yL = _mm_add_ps (_mm_mul_ps (g, yB), s2);
            s2 = _mm_add_ps (_mm_mul_ps (g, yB), yL);
        }
    };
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
    // Lanes 0 and 1 carry the two channels of lowSplit, then of highSplit; lanes 2 and 3 carry the
    // two channels of lowAllpass, whose section has the same form as highSplit's first one.
    auto lanes = [] (float a, float b, float c, float d)
    { return _mm_setr_ps (a, b, c, d); };
    auto coefficients = [&] (Section& section, const CrossoverFilter& left, const CrossoverFilter& right)
    {
        section.g = lanes (left.g, left.g, right.g, right.g);
        section.h = lanes (left.h, left.h, right.h, right.h);
        section.r2 = lanes (left.R2, left.R2, right.R2, right.R2);
        section.r2PlusG = lanes (left.R2 + left.g, left.R2 + left.g, right.R2 + right.g, right.R2 + right.g);
    };

    Section lowFirst, lowSecond, upperFirst, upperSecond;
    coefficients (lowFirst, lowSplit, lowSplit);
    coefficients (lowSecond, lowSplit, lowSplit);
    coefficients (upperFirst, highSplit, lowAllpass);
    coefficients (upperSecond, highSplit, highSplit);
    lowFirst.s1 = lanes (lowSplit.s1[0], lowSplit.s1[1], 0.0f, 0.0f);
    lowFirst.s2 = lanes (lowSplit.s2[0], lowSplit.s2[1], 0.0f, 0.0f);
    lowSecond.s1 = lanes (lowSplit.s3[0], lowSplit.s3[1], 0.0f, 0.0f);
    lowSecond.s2 = lanes (lowSplit.s4[0], lowSplit.s4[1], 0.0f, 0.0f);
    upperFirst.s1 = lanes (highSplit.s1[0], highSplit.s1[1], lowAllpass.s1[0], lowAllpass.s1[1]);
    upperFirst.s2 = lanes (highSplit.s2[0], highSplit.s2[1], lowAllpass.s2[0], lowAllpass.s2[1]);
    upperSecond.s1 = lanes (highSplit.s3[0], highSplit.s3[1], 0.0f, 0.0f);
    upperSecond.s2 = lanes (highSplit.s4[0], highSplit.s4[1], 0.0f, 0.0f);

    // The four sections run as a pipeline, each a sample behind the one before: within one step
    // their recursions are independent, so they overlap instead of waiting on each other.
    const float* right = input[numChannels - 1];
    __m128 firstH = _mm_setzero_ps(), firstB = firstH, firstL = firstH; // lowFirst, sample step - 1
    __m128 upperInput = firstH; // upperFirst's input, sample step - 2
    __m128 upperL = firstH, allpassed = firstH; // upperFirst, sample step - 3

    auto step = [&] (int i, bool first, bool second, bool third, bool fourth)
    {
        __m128 yH, yB, yL;
        if (fourth)
        {
            upperSecond.process (upperL, yH, yB, yL);
            const __m128 highPart = _mm_sub_ps (allpassed, yL);
            alignas (16) float lowLanes[4], midLanes[4], highLanes[4];
            _mm_store_ps (lowLanes, allpassed);
            _mm_store_ps (midLanes, yL);
            _mm_store_ps (highLanes, highPart);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                low[ch][i - 3] = lowLanes[2 + ch];
                mid[ch][i - 3] = midLanes[ch];
                high[ch][i - 3] = highLanes[ch];
            }
        }

        if (third)
        {
            // Lanes 0, 1: the upper part into highSplit; lanes 2, 3: the low part into lowAllpass.
            upperFirst.process (upperInput, yH, yB, yL);
            allpassed = _mm_add_ps (_mm_sub_ps (yL, _mm_mul_ps (upperFirst.r2, yB)), yH);
            upperL = yL;
        }

        if (second)
        {
            lowSecond.process (firstL, yH, yB, yL);
            const __m128 upperPart = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (firstL, _mm_mul_ps (lowFirst.r2, firstB)), firstH), yL);
            upperInput = _mm_movelh_ps (upperPart, yL);
        }

        if (first)
            lowFirst.process (lanes (input[0][i], numChannels > 1 ? right[i] : 0.0f, 0.0f, 0.0f), firstH, firstB, firstL);
    };

    const int steps = numSamples + 3;
    int i = 0;
    for (; i < std::min (3, steps); ++i)
        step (i, i < numSamples, i >= 1 && i - 1 < numSamples, i >= 2 && i - 2 < numSamples, false);
    for (; i < numSamples; ++i)
        step (i, true, true, true, true);
    for (; i < steps; ++i)
        step (i, false, i - 1 < numSamples, i - 2 < numSamples, true);

    alignas (16) float state[4];
    auto unpack = [&] (__m128 v, float* first, float* second)
    {
        _mm_store_ps (state, v);
        first[0] = state[0];
        first[1] = state[1];
        if (second != nullptr)
        {
            second[0] = state[2];
            second[1] = state[3];
        }
    };
    unpack (lowFirst.s1, lowSplit.s1, nullptr);
    unpack (lowFirst.s2, lowSplit.s2, nullptr);
    unpack (lowSecond.s1, lowSplit.s3, nullptr);
    unpack (lowSecond.s2, lowSplit.s4, nullptr);
    unpack (upperFirst.s1, highSplit.s1, lowAllpass.s1);
    unpack (upperFirst.s2, highSplit.s2, lowAllpass.s2);
    unpack (upperSecond.s1, highSplit.s3, nullptr);
    unpack (upperSecond.s2, highSplit.s4, nullptr);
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
