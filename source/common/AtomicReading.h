#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace belro
{
/** Loads count atomic floats (relaxed) into now, and returns whether any of them differs bit for
    bit from the same slot of previous; a NaN that stays the same NaN counts as unchanged.

    The values are gathered in registers four at a time and compared there: a wide compare of
    values just stored one by one would wait for the stores. */
inline bool readAtomicsChanged (const std::atomic<float>* const* sources, const float* previous, float* now, int count) noexcept
{
    auto load = [sources] (int i)
    { return sources[i]->load (std::memory_order_relaxed); };

    std::uint32_t differences = 0;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    __m128i wideDifferences = _mm_setzero_si128();
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
    for (; i + 4 <= count; i += 4)
    {
        const __m128 v = _mm_setr_ps (load (i), load (i + 1), load (i + 2), load (i + 3));
        _mm_storeu_ps (now + i, v);
        wideDifferences = _mm_or_si128 (wideDifferences, _mm_xor_si128 (_mm_castps_si128 (v), _mm_loadu_si128 ((const __m128i*) (previous + i))));
    }
    differences = _mm_movemask_epi8 (_mm_cmpeq_epi32 (wideDifferences, _mm_setzero_si128())) != 0xffff ? 1u : 0u;
#endif
    for (; i < count; ++i)
    {
        now[i] = load (i);
        std::uint32_t bitsNow, bitsBefore;
        std::memcpy (&bitsNow, now + i, sizeof (bitsNow));
        std::memcpy (&bitsBefore, previous + i, sizeof (bitsBefore));
        differences |= bitsNow ^ bitsBefore;
    }
    return differences != 0;
}
} // namespace belro
