#include "TransientShaper.h"

#include "VectorMath.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BELRO_TRANSIENT_SHAPER_SSE2 1
#endif

namespace belro
{
namespace
{
    constexpr float ratioOffset = 1e-7f;
    constexpr float lengthWeight = 0.85f;
    constexpr float transientWeight = 0.745f;
    constexpr float gainLimitDb = 20.0f;
    // The shapers run over chunks so the followers of several bands share one loop and the
    // logarithms and powers run over whole arrays.
    constexpr int chunkSize = 64;

    float onePoleCoefficient (double sampleRate, float timeMs) noexcept
    {
        if (timeMs <= 0.0f)
            return 0.0f;

        const auto samples = (float) ((double) timeMs * 0.001 * sampleRate);
        return std::exp (-1.0f / samples);
    }

} // namespace

void EnvelopeFollower::prepare (double sampleRate, float attackMs, float releaseMs) noexcept
{
    attackCoeff = onePoleCoefficient (sampleRate, attackMs);
    releaseCoeff = onePoleCoefficient (sampleRate, releaseMs);
    envelope = 0.0f;
}

void TransientShaper::prepare (double sampleRate) noexcept
{
    transientFast.prepare (sampleRate, 0.1f, 110.0f);
    transientSlow.prepare (sampleRate, 75.0f, 13.0f);
    sustainShort.prepare (sampleRate, 0.1f, 60.0f);
    sustainLong.prepare (sampleRate, 0.1f, 450.0f);
    shaperGain.reset ((int) std::floor (sampleRate * 0.0001));
    shaperGain.setCurrentAndTargetValue (1.0f);
}

void TransientShaper::reset() noexcept
{
    transientFast.envelope = 0.0f;
    transientSlow.envelope = 0.0f;
    sustainShort.envelope = 0.0f;
    sustainLong.envelope = 0.0f;
    shaperGain.setCurrentAndTargetValue (1.0f);
}

float TransientShaper::processSample (float input) noexcept
{
    float gain;
    process (&input, &gain, 1);
    return gain;
}

void TransientShaper::process (const float* detector, float* gains, int numSamples) noexcept
{
    TransientShaper* self = this;
    processTogether (&self, &detector, &gains, 1, numSamples);
}

namespace
{
    // The gain law for one sample with the C library's functions, as the plain formula reads.
    float exactTarget (float transientRatio, float sustainRatio, float transientAmount, float lengthAmount) noexcept
    {
        const float transientDb = 20.0f * std::log10 (transientRatio);
        const float sustainDb = 20.0f * std::log10 (sustainRatio);
        const float gainDb = juce::jlimit (-gainLimitDb,
                                           gainLimitDb,
                                           std::max (sustainDb, 0.0f) * lengthAmount * lengthWeight + std::max (transientDb, 0.0f) * transientAmount * transientWeight);
        return std::pow (10.0f, gainDb * 0.05f);
    }

    /*  Gain targets of a chunk, written to out.

    The gain ramp restarts only on a target that differs from the previous one, so the exact
    equality of neighbouring targets matters, not just their values. The vectorised functions
    differ from the C library's by a few units in the last place; wherever two neighbouring
    targets come closer than several times that, both are recomputed with the C library so the
    ramp decides exactly as the plain formula would. Targets of exactly 0 dB and clearly at the
    ±20 dB limits are exact anyway, and the last target of a chunk is always made exact, as it
    is the one the next chunk is compared with.

    The ratio arrays hold a whole chunk; the entries after n are padded here.
*/
    void gainTargets (const TransientShaper& shaper, float* transientRatios, float* sustainRatios, float* out, int n) noexcept
    {
        static const float limitGains[2] { std::pow (10.0f, -gainLimitDb * 0.05f), std::pow (10.0f, gainLimitDb * 0.05f) };
        // A limit counts as exact only with a margin, as the C library's sum could sit just inside it.
        const vectormath::ShaperGainLaw law { shaper.transientAmount, shaper.lengthAmount, transientWeight, lengthWeight, gainLimitDb, gainLimitDb * 1.00001f, limitGains[0], limitGains[1], 4.0e-6f };

        const int padded = (n + 7) / 8 * 8;
        std::fill (transientRatios + n, transientRatios + padded, 1.0f);
        std::fill (sustainRatios + n, sustainRatios + padded, 1.0f);

        // Index 0 holds the target before the chunk.
        float targets[chunkSize + 1];
        float exactFlags[chunkSize + 1];
        targets[0] = shaper.shaperGain.getTargetValue();
        exactFlags[0] = 1.0f;
        const bool needsExact = vectormath::shaperGainTargets (transientRatios, sustainRatios, targets + 1, exactFlags + 1, n, law);

        auto exactTargetAt = [&] (int i)
        { return exactTarget (transientRatios[i], sustainRatios[i], shaper.transientAmount, shaper.lengthAmount); };

        float* t = targets + 1;
        bool previousExact = exactFlags[n] > 0.0f;
        if (needsExact)
        {
            float previous = targets[0];
            previousExact = true;
            for (int i = 0; i < n; ++i)
            {
                bool exact = exactFlags[i + 1] > 0.0f;
                if (std::abs (t[i] - previous) <= law.closeTargets * std::abs (t[i]))
                {
                    if (! exact)
                        t[i] = exactTargetAt (i);
                    exact = true;
                    if (! previousExact)
                        t[i - 1] = exactTargetAt (i - 1);
                }
                previous = t[i];
                previousExact = exact;
            }
        }

        if (! previousExact)
            t[n - 1] = exactTargetAt (n - 1);

        std::copy (t, t + n, out);
    }

#if BELRO_TRANSIENT_SHAPER_SSE2
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    // The four followers of one shaper share a vector: lanes transientFast, transientSlow,
    // sustainShort, sustainLong. Each lane does the scalar step's operations in the same order.
    template <int count>
    void detectorRatios (TransientShaper* const* shapers, const float* const* detectors, int start, int n, float (*transientRatios)[chunkSize], float (*sustainRatios)[chunkSize]) noexcept
    {
        __m128 envelopes[(size_t) count], attacks[(size_t) count], releases[(size_t) count];
        for (int s = 0; s < count; ++s)
        {
            const auto& t = *shapers[s];
            envelopes[s] = _mm_setr_ps (t.transientFast.envelope, t.transientSlow.envelope, t.sustainShort.envelope, t.sustainLong.envelope);
            attacks[s] = _mm_setr_ps (t.transientFast.attackCoeff, t.transientSlow.attackCoeff, t.sustainShort.attackCoeff, t.sustainLong.attackCoeff);
            releases[s] = _mm_setr_ps (t.transientFast.releaseCoeff, t.transientSlow.releaseCoeff, t.sustainShort.releaseCoeff, t.sustainLong.releaseCoeff);
        }

        // The recursion only keeps the offset envelopes; their ratios follow, four samples per vector.
        const __m128 offset = _mm_set1_ps (ratioOffset);
        __m128 shifted[(size_t) count][chunkSize];
        for (int i = 0; i < n; ++i)
            for (int s = 0; s < count; ++s)
            {
                const __m128 x = _mm_set1_ps (std::abs (detectors[s][start + i]));
                const __m128 coefficient = select (_mm_cmpgt_ps (x, envelopes[s]), attacks[s], releases[s]);
                envelopes[s] = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (envelopes[s], x), coefficient), x);
                shifted[s][i] = _mm_add_ps (envelopes[s], offset);
            }

        const int groups = (n + 3) / 4;
        for (int s = 0; s < count; ++s)
        {
            // The ratio arrays hold a whole chunk; a short chunk repeats its last sample to fill the group.
            for (int i = n; i < groups * 4; ++i)
                shifted[s][i] = shifted[s][n - 1];

            for (int group = 0; group < groups; ++group)
            {
                const __m128* v = shifted[s] + 4 * group;
                // (a + offset) / (b + offset) and (d + offset) / (c + offset) of two samples per division.
                const __m128 first = _mm_div_ps (_mm_shuffle_ps (v[0], v[1], _MM_SHUFFLE (3, 0, 3, 0)),
                                                 _mm_shuffle_ps (v[0], v[1], _MM_SHUFFLE (2, 1, 2, 1)));
                const __m128 second = _mm_div_ps (_mm_shuffle_ps (v[2], v[3], _MM_SHUFFLE (3, 0, 3, 0)),
                                                  _mm_shuffle_ps (v[2], v[3], _MM_SHUFFLE (2, 1, 2, 1)));
                _mm_storeu_ps (transientRatios[s] + 4 * group, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (sustainRatios[s] + 4 * group, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
            }
        }

        for (int s = 0; s < count; ++s)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, envelopes[s]);
            shapers[s]->transientFast.envelope = lanes[0];
            shapers[s]->transientSlow.envelope = lanes[1];
            shapers[s]->sustainShort.envelope = lanes[2];
            shapers[s]->sustainLong.envelope = lanes[3];
        }
    }

    // The gain ramps of up to three shapers as the lanes of one vector, with GainRamp's arithmetic.
    template <int count>
    void advanceRamps (TransientShaper* const* shapers, float* const* gains, int start, int n) noexcept
    {
        alignas (16) float current[4] { 1.0f, 1.0f, 1.0f, 1.0f }, target[4] { 1.0f, 1.0f, 1.0f, 1.0f }, step[4] {}, countdown[4] {};
        for (int s = 0; s < count; ++s)
        {
            const auto& ramp = shapers[s]->shaperGain;
            current[s] = ramp.current;
            target[s] = ramp.target;
            step[s] = ramp.step;
            countdown[s] = (float) ramp.countdown;
        }

        __m128 cur = _mm_load_ps (current), tgt = _mm_load_ps (target), stp = _mm_load_ps (step), cnt = _mm_load_ps (countdown);
        const int steps = shapers[0]->shaperGain.stepsToTarget;
        const __m128 length = _mm_set1_ps ((float) steps);
        // Dividing by a power of two is exactly a multiplication by its reciprocal.
        const bool powerOfTwo = (steps & (steps - 1)) == 0;
        const __m128 reciprocal = _mm_set1_ps (1.0f / (float) steps);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);

        for (int i = 0; i < n; ++i)
        {
            // Lanes without a shaper keep a target of 1, so they never restart.
            const __m128 newTarget = _mm_setr_ps (gains[0][start + i],
                                                  count > 1 ? gains[count > 1 ? 1 : 0][start + i] : 1.0f,
                                                  count > 2 ? gains[count > 2 ? 2 : 0][start + i] : 1.0f,
                                                  1.0f);

            const __m128 changed = _mm_cmpneq_ps (newTarget, tgt);
            tgt = select (changed, newTarget, tgt);
            cnt = select (changed, length, cnt);
            const __m128 difference = _mm_sub_ps (tgt, cur);
            stp = select (changed, powerOfTwo ? _mm_mul_ps (difference, reciprocal) : _mm_div_ps (difference, length), stp);

            cnt = _mm_sub_ps (cnt, _mm_and_ps (_mm_cmpgt_ps (cnt, zero), one));
            cur = select (_mm_cmpgt_ps (cnt, zero), _mm_add_ps (cur, stp), tgt);

            alignas (16) float lanes[4];
            _mm_store_ps (lanes, cur);
            for (int s = 0; s < count; ++s)
                gains[s][start + i] = lanes[s];
        }

        _mm_store_ps (current, cur);
        _mm_store_ps (target, tgt);
        _mm_store_ps (step, stp);
        _mm_store_ps (countdown, cnt);
        for (int s = 0; s < count; ++s)
        {
            auto& ramp = shapers[s]->shaperGain;
            ramp.current = current[s];
            ramp.target = target[s];
            ramp.step = step[s];
            ramp.countdown = (int) countdown[s];
        }
    }
#endif

    // The recursive parts of several shapers run in one loop so their dependency chains overlap.
    template <int count>
    void processGroup (TransientShaper* const* shapers, const float* const* detectors, float* const* gains, int numSamples) noexcept
    {
        float transientRatios[(size_t) count][chunkSize];
        float sustainRatios[(size_t) count][chunkSize];

        bool sameRampLength = true;
        for (int s = 1; s < count; ++s)
            sameRampLength = sameRampLength && shapers[s]->shaperGain.stepsToTarget == shapers[0]->shaperGain.stepsToTarget;

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = std::min (chunkSize, numSamples - start);

#if BELRO_TRANSIENT_SHAPER_SSE2
            detectorRatios<count> (shapers, detectors, start, n, transientRatios, sustainRatios);
#else
            for (int i = 0; i < n; ++i)
                for (int s = 0; s < count; ++s)
                {
                    auto& t = *shapers[s];
                    const float x = std::abs (detectors[s][start + i]);
                    const float a = t.transientFast.process (x);
                    const float b = t.transientSlow.process (x);
                    const float c = t.sustainShort.process (x);
                    const float d = t.sustainLong.process (x);
                    transientRatios[s][i] = (a + ratioOffset) / (b + ratioOffset);
                    sustainRatios[s][i] = (d + ratioOffset) / (c + ratioOffset);
                }
#endif

            for (int s = 0; s < count; ++s)
                gainTargets (*shapers[s], transientRatios[s], sustainRatios[s], gains[s] + start, n);

                // A new target at almost every sample makes the linear ramp act as a one-pole smoother.
#if BELRO_TRANSIENT_SHAPER_SSE2
            // One ramp alone is quicker in scalar code than in a vector.
            if (count > 1 && sameRampLength && shapers[0]->shaperGain.stepsToTarget > 0)
            {
                advanceRamps<count> (shapers, gains, start, n);
                continue;
            }
#endif
            for (int i = 0; i < n; ++i)
                for (int s = 0; s < count; ++s)
                {
                    float& g = gains[s][start + i];
                    shapers[s]->shaperGain.setTargetValue (g);
                    g = shapers[s]->shaperGain.getNextValue();
                }
        }
    }
} // namespace

void TransientShaper::processTogether (TransientShaper* const* shapers,
                                       const float* const* detectors,
                                       float* const* gains,
                                       int numShapers,
                                       int numSamples) noexcept
{
    switch (numShapers)
    {
        case 1:
            processGroup<1> (shapers, detectors, gains, numSamples);
            break;
        case 2:
            processGroup<2> (shapers, detectors, gains, numSamples);
            break;
        case 3:
            processGroup<3> (shapers, detectors, gains, numSamples);
            break;
        default:
            jassertfalse;
            break;
    }
}
} // namespace belro
