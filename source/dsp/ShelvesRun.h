#pragma once

#include "OutputStage.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BELRO_SHELVES_RUN_SSE2 1
#endif

// The tone shelves' per-sample step, shared by the output stages and the single shaper, which
// runs the shelves in its own loop as it hands out the gains.
namespace belro
{
#if BELRO_SHELVES_RUN_SSE2
// Two channels in the lanes of one vector; a mono channel is the same pointer twice.
inline __m128 loadPair (const float* const* channels, int i) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (channels[0] + i), _mm_load_ss (channels[1] + i));
}

// The second lane is stored first, so a mono channel keeps the first.
inline void storePair (float* const* channels, int i, __m128 values) noexcept
{
    _mm_store_ss (channels[1] + i, _mm_shuffle_ps (values, values, _MM_SHUFFLE (1, 1, 1, 1)));
    _mm_store_ss (channels[0] + i, values);
}

inline void unpackPair (__m128 values, float* first, float* second) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, values);
    *first = lanes[0];
    *second = lanes[1];
}

// Both shelves of a channel pair, a sample at a time with juce::dsp::IIR::Filter's order of
// operations; the loads of a sample come before its stores.
struct ShelvesRun
{
    __m128 firstLv1, firstLv2, secondLv1, secondLv2;
    __m128 fs[5], gs[5];

    ShelvesRun (const ShelfFilter& first, const ShelfFilter& second, int numChannels) noexcept
    {
        const int last = numChannels - 1;
        auto pair = [last] (const float* values)
        { return _mm_setr_ps (values[0], values[last], 0.0f, 0.0f); };
        firstLv1 = pair (first.lv1);
        firstLv2 = pair (first.lv2);
        secondLv1 = pair (second.lv1);
        secondLv2 = pair (second.lv2);

        const float* f = first.coefficients->getRawCoefficients();
        const float* g = second.coefficients->getRawCoefficients();
        for (int k = 0; k < 5; ++k)
        {
            fs[k] = _mm_set1_ps (f[k]);
            gs[k] = _mm_set1_ps (g[k]);
        }
    }

    void step (float* const* samples, int i) noexcept { stepFrom (loadPair (samples, i), samples, i); }

    void stepFrom (__m128 input, float* const* samples, int i) noexcept
    {
        const __m128 middle = _mm_add_ps (_mm_mul_ps (input, fs[0]), firstLv1);
        firstLv1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (input, fs[1]), _mm_mul_ps (middle, fs[3])), firstLv2);
        firstLv2 = _mm_sub_ps (_mm_mul_ps (input, fs[2]), _mm_mul_ps (middle, fs[4]));

        const __m128 output = _mm_add_ps (_mm_mul_ps (middle, gs[0]), secondLv1);
        secondLv1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (middle, gs[1]), _mm_mul_ps (output, gs[3])), secondLv2);
        secondLv2 = _mm_sub_ps (_mm_mul_ps (middle, gs[2]), _mm_mul_ps (output, gs[4]));
        storePair (samples, i, output);
    }

    // With the filter's snap to zero of the state, which it does at the end of a block: a value
    // that is not beyond ±1e-8 (NaN included) becomes 0, as juce::dsp::util::snapToZero does.
    void save (ShelfFilter& first, ShelfFilter& second) const noexcept
    {
        const __m128 above = _mm_set1_ps (1.0e-8f), below = _mm_set1_ps (-1.0e-8f);
        auto store = [&] (__m128 lv1, __m128 lv2, ShelfFilter& filter)
        {
            const __m128 both = _mm_movelh_ps (lv1, lv2);
            const __m128 snapped = _mm_and_ps (both, _mm_or_ps (_mm_cmplt_ps (both, below), _mm_cmpgt_ps (both, above)));
            _mm_storel_pi ((__m64*) filter.lv1, snapped);
            _mm_storeh_pi ((__m64*) filter.lv2, snapped);
        };
        static_assert (ShelfFilter::maxChannels == 2);
        store (firstLv1, firstLv2, first);
        store (secondLv1, secondLv2, second);
    }
};

// ShelvesRun with the second shelf one sample behind the first, so that both shelves of both
// channels share the lanes of one vector: lanes 0 and 1 take the first shelf at sample i while
// lanes 2 and 3 take the second at sample i - 1, each with its own filter's arithmetic. Steps run
// from index 0 in order; finish writes the last sample.
struct SkewedShelvesRun
{
    __m128 lv1, lv2, middle;
    __m128 cs[5];

    SkewedShelvesRun (const ShelfFilter& first, const ShelfFilter& second, int numChannels) noexcept
    {
        const int last = numChannels - 1;
        auto lanes = [last] (const float* a, const float* b)
        { return _mm_setr_ps (a[0], a[last], b[0], b[last]); };
        lv1 = lanes (first.lv1, second.lv1);
        lv2 = lanes (first.lv2, second.lv2);
        middle = _mm_setzero_ps();

        const float* f = first.coefficients->getRawCoefficients();
        const float* g = second.coefficients->getRawCoefficients();
        for (int k = 0; k < 5; ++k)
            cs[k] = _mm_setr_ps (f[k], f[k], g[k], g[k]);
    }

    // From one pair of channels into another (or the same), the samples multiplied by a gain
    // first, as multiplying each channel's sample would.
    void step (const float* const* from, float* const* to, int i, float gain) noexcept
    {
        const __m128 input = _mm_mul_ps (loadPair (from, i), _mm_set1_ps (gain));
        if (i == 0)
        {
            // The second shelf has no sample before the block: its lanes keep their state.
            const __m128 before1 = lv1, before2 = lv2;
            advance (input);
            lv1 = _mm_shuffle_ps (lv1, before1, _MM_SHUFFLE (3, 2, 1, 0));
            lv2 = _mm_shuffle_ps (lv2, before2, _MM_SHUFFLE (3, 2, 1, 0));
            return;
        }
        const __m128 output = advance (input);
        storePair (to, i - 1, _mm_movehl_ps (output, output));
    }

    void finish (float* const* to, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        // The first shelf has no sample after the block: its lanes keep their state.
        const __m128 before1 = lv1, before2 = lv2;
        const __m128 output = advance (_mm_setzero_ps());
        lv1 = _mm_shuffle_ps (before1, lv1, _MM_SHUFFLE (3, 2, 1, 0));
        lv2 = _mm_shuffle_ps (before2, lv2, _MM_SHUFFLE (3, 2, 1, 0));
        storePair (to, numSamples - 1, _mm_movehl_ps (output, output));
    }

    // ShelvesRun::save for both filters' lanes.
    void save (ShelfFilter& first, ShelfFilter& second) const noexcept
    {
        const __m128 above = _mm_set1_ps (1.0e-8f), below = _mm_set1_ps (-1.0e-8f);
        auto store = [&] (__m128 both, ShelfFilter& filter)
        {
            const __m128 snapped = _mm_and_ps (both, _mm_or_ps (_mm_cmplt_ps (both, below), _mm_cmpgt_ps (both, above)));
            _mm_storel_pi ((__m64*) filter.lv1, snapped);
            _mm_storeh_pi ((__m64*) filter.lv2, snapped);
        };
        static_assert (ShelfFilter::maxChannels == 2);
        store (_mm_movelh_ps (lv1, lv2), first);
        store (_mm_movehl_ps (lv2, lv1), second);
    }

private:
    // One step of all four lanes: the first shelf takes input, the second the first's previous
    // output. Returns the lanes' outputs: the first shelf's at i, the second's at i - 1.
    __m128 advance (__m128 input) noexcept
    {
        const __m128 x = _mm_movelh_ps (input, middle);
        const __m128 y = _mm_add_ps (_mm_mul_ps (x, cs[0]), lv1);
        lv1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, cs[1]), _mm_mul_ps (y, cs[3])), lv2);
        lv2 = _mm_sub_ps (_mm_mul_ps (x, cs[2]), _mm_mul_ps (y, cs[4]));
        middle = y;
        return y;
    }
};
#else
// The same records in scalar code: two lanes, a mono channel in both.
struct ShelvesRun
{
    float state[4][2];
    const float* f;
    const float* g;

    ShelvesRun (const ShelfFilter& first, const ShelfFilter& second, int numChannels) noexcept
        : f (first.coefficients->getRawCoefficients()), g (second.coefficients->getRawCoefficients())
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            const int ch = std::min (lane, numChannels - 1);
            state[0][lane] = first.lv1[ch];
            state[1][lane] = first.lv2[ch];
            state[2][lane] = second.lv1[ch];
            state[3][lane] = second.lv2[ch];
        }
    }

    void step (float* const* samples, int i) noexcept { stepFrom (samples[0][i], samples[1][i], samples, i); }

    // From one pair of channels into another (or the same), the samples multiplied by a gain
    // first, as multiplying each channel's sample would.
    void step (const float* const* from, float* const* to, int i, float gain) noexcept { stepFrom (from[0][i] * gain, from[1][i] * gain, to, i); }

    void stepFrom (float firstInput, float secondInput, float* const* samples, int i) noexcept
    {
        const float inputs[2] { firstInput, secondInput };
        float outputs[2];
        for (int lane = 0; lane < 2; ++lane)
        {
            const float input = inputs[lane];
            const float middle = (input * f[0]) + state[0][lane];
            state[0][lane] = (input * f[1]) - (middle * f[3]) + state[1][lane];
            state[1][lane] = (input * f[2]) - (middle * f[4]);

            outputs[lane] = (middle * g[0]) + state[2][lane];
            state[2][lane] = (middle * g[1]) - (outputs[lane] * g[3]) + state[3][lane];
            state[3][lane] = (middle * g[2]) - (outputs[lane] * g[4]);
        }
        samples[1][i] = outputs[1];
        samples[0][i] = outputs[0];
    }

    void save (ShelfFilter& first, ShelfFilter& second) const noexcept
    {
        for (int ch = 0; ch < ShelfFilter::maxChannels; ++ch)
        {
            float values[4] { state[0][ch], state[1][ch], state[2][ch], state[3][ch] };
            for (auto& value : values)
                juce::dsp::util::snapToZero (value);
            first.lv1[ch] = values[0];
            first.lv2[ch] = values[1];
            second.lv1[ch] = values[2];
            second.lv2[ch] = values[3];
        }
    }
};

// Without vectors nothing is gained by the skew: the plain run, with nothing left to finish.
struct SkewedShelvesRun : ShelvesRun
{
    using ShelvesRun::ShelvesRun;

    void finish (float* const*, int) noexcept {}
};
#endif
} // namespace belro
