#include "VectorMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BELRO_VECTOR_MATH_SSE2 1
#endif

namespace belro::vectormath
{
#if BELRO_VECTOR_MATH_SSE2
namespace
{
    using Vec = __m128;

    inline Vec splat (float v) noexcept { return _mm_set1_ps (v); }
    inline Vec add (Vec a, Vec b) noexcept { return _mm_add_ps (a, b); }
    inline Vec sub (Vec a, Vec b) noexcept { return _mm_sub_ps (a, b); }
    inline Vec mul (Vec a, Vec b) noexcept { return _mm_mul_ps (a, b); }

    // log x = m + y + e·ln 2 with the reduced mantissa m in [√½ − 1, √2 − 1) and y the polynomial tail.
    struct LogParts
    {
        Vec m, y, e;
    };

    inline LogParts logParts (Vec x) noexcept
    {
        const __m128i bits = _mm_castps_si128 (x);
        const __m128i exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0x7e));
        Vec m = _mm_or_ps (_mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x007fffff))), splat (0.5f));
        Vec e = _mm_cvtepi32_ps (exponent);

        const Vec belowRootHalf = _mm_cmplt_ps (m, splat (0.707106781186547524f));
        const Vec extra = _mm_and_ps (m, belowRootHalf);
        m = sub (m, splat (1.0f));
        e = sub (e, _mm_and_ps (splat (1.0f), belowRootHalf));
        m = add (m, extra);

        const Vec z = mul (m, m);
        Vec p = splat (7.0376836292e-2f);
        p = add (mul (p, m), splat (-1.1514610310e-1f));
        p = add (mul (p, m), splat (1.1676998740e-1f));
        p = add (mul (p, m), splat (-1.2420140846e-1f));
        p = add (mul (p, m), splat (1.4249322787e-1f));
        p = add (mul (p, m), splat (-1.6668057665e-1f));
        p = add (mul (p, m), splat (2.0000714765e-1f));
        p = add (mul (p, m), splat (-2.4999993993e-1f));
        p = add (mul (p, m), splat (3.3333331174e-1f));
        Vec y = mul (m, mul (z, p));
        y = sub (y, mul (splat (0.5f), z));
        return { m, y, e };
    }

    inline Vec naturalLog (Vec x) noexcept
    {
        const auto parts = logParts (x);
        const Vec y = add (parts.y, mul (parts.e, splat (-2.12194440e-4f)));
        return add (add (parts.m, y), mul (parts.e, splat (0.693359375f)));
    }

    inline Vec log10 (Vec x) noexcept
    {
        // log10 e and log10 2 split into an exact head and a small tail, summed smallest first.
        constexpr float log10eHead = 4.3359375e-1f;
        constexpr float log10eTail = 7.00731903251827651129e-4f;
        constexpr float log10of2Head = 3.0078125e-1f;
        constexpr float log10of2Tail = 2.48745663981195213739e-4f;

        const auto parts = logParts (x);
        Vec z = mul (add (parts.m, parts.y), splat (log10eTail));
        z = add (z, mul (parts.y, splat (log10eHead)));
        z = add (z, mul (parts.m, splat (log10eHead)));
        z = add (z, mul (parts.e, splat (log10of2Tail)));
        return add (z, mul (parts.e, splat (log10of2Head)));
    }

    inline Vec floorOf (Vec x) noexcept
    {
        const Vec truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
        return sub (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, x), splat (1.0f)));
    }

    inline Vec powerOfTwo (Vec n) noexcept
    {
        const __m128i biased = _mm_add_epi32 (_mm_cvttps_epi32 (n), _mm_set1_epi32 (0x7f));
        return _mm_castsi128_ps (_mm_slli_epi32 (biased, 23));
    }

    // e^r for |r| up to ln 2 / 2.
    inline Vec expReduced (Vec r) noexcept
    {
        const Vec z = mul (r, r);
        Vec p = splat (1.9875691500e-4f);
        p = add (mul (p, r), splat (1.3981999507e-3f));
        p = add (mul (p, r), splat (8.3334519073e-3f));
        p = add (mul (p, r), splat (4.1665795894e-2f));
        p = add (mul (p, r), splat (1.6666665459e-1f));
        p = add (mul (p, r), splat (5.0000001201e-1f));
        return add (add (mul (p, z), r), splat (1.0f));
    }

    inline Vec exp (Vec x) noexcept
    {
        x = _mm_min_ps (_mm_max_ps (x, splat (-87.0f)), splat (88.0f));
        const Vec n = floorOf (add (mul (x, splat (1.44269504088896341f)), splat (0.5f)));
        Vec r = sub (x, mul (n, splat (0.693359375f)));
        r = sub (r, mul (n, splat (-2.12194440e-4f)));
        return mul (expReduced (r), powerOfTwo (n));
    }

    inline Vec exp10 (Vec x) noexcept
    {
        constexpr float log10of2Head = 3.0078125e-1f;
        constexpr float log10of2Tail = 2.48745663981195213739e-4f;

        x = _mm_min_ps (_mm_max_ps (x, splat (-37.0f)), splat (38.0f));
        const Vec n = floorOf (add (mul (x, splat (3.32192809488736234787f)), splat (0.5f)));
        Vec r = sub (x, mul (n, splat (log10of2Head)));
        r = sub (r, mul (n, splat (log10of2Tail)));
        return mul (expReduced (mul (r, splat (2.30258509299404568402f))), powerOfTwo (n));
    }

    // Runs op over the array; the last partial group goes through a padded copy so every value
    // gets the same result wherever it sits in the array.
    template <typename Op>
    inline void forEachGroup (float* data, int numSamples, Op op) noexcept
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            _mm_storeu_ps (data + i, op (_mm_loadu_ps (data + i)));

        if (i < numSamples)
        {
            alignas (16) float rest[4] { 1.0f, 1.0f, 1.0f, 1.0f };
            std::copy (data + i, data + numSamples, rest);
            _mm_store_ps (rest, op (_mm_load_ps (rest)));
            std::copy (rest, rest + (numSamples - i), data + i);
        }
    }
} // namespace

void log10 (const float* in, float* out, int numSamples) noexcept
{
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
        _mm_storeu_ps (out + i, log10 (_mm_loadu_ps (in + i)));

    if (i < numSamples)
    {
        std::copy (in + i, in + numSamples, out + i);
        forEachGroup (out + i, numSamples - i, [] (Vec x)
                      { return log10 (x); });
    }
}

void exp10 (float* data, int numSamples) noexcept
{
    forEachGroup (data, numSamples, [] (Vec y)
                  { return exp10 (y); });
}

void power (float* data, int numSamples, float exponent) noexcept
{
    const Vec p = splat (exponent);
    forEachGroup (data, numSamples, [p] (Vec x)
                  { return exp (mul (p, naturalLog (x))); });
}

void tanhPositive (float* data, int numSamples) noexcept
{
    // tanh u = 1 − 2 / (e^2u + 1): no cancellation problem in absolute terms, and e^2u saturates cleanly.
    forEachGroup (data, numSamples, [] (Vec u)
                  {
        const Vec e = exp (add (u, u));
        return sub (splat (1.0f), _mm_div_ps (splat (2.0f), add (e, splat (1.0f)))); });
}
#else
void log10 (const float* in, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = std::log10 (in[i]);
}

void exp10 (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = std::pow (10.0f, data[i]);
}

void power (float* data, int numSamples, float exponent) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = std::pow (data[i], exponent);
}

void tanhPositive (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = std::tanh (data[i]);
}
#endif
} // namespace belro::vectormath
