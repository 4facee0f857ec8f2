#include "TransientShaper.h"

#include "ExactGainLaw.h"
#include "ShelvesRun.h"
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
    // The gain law for one sample as the plain formula reads. The logarithms and the power are
    // those of double precision rounded to float: glibc's and mingw's float functions differ in
    // the last bit, which moves the gain ramp's restarts, while the exact gain law gives the
    // float roundings of glibc's double results with our own arithmetic, so the Linux and the
    // Windows build give the same samples.
    float exactTarget (float transientRatio, float sustainRatio, float transientAmount, float lengthAmount) noexcept
    {
        // max (20 log10 (ratio), 0) is 20 max (log10 (ratio), 0): a logarithm above 0 is at least
        // 5e-8, so 20 times it stays above 0; infinity and NaN stay as they are.
        const auto logs = exactPositiveLog10 (transientRatio, sustainRatio);
        const float transientDb = 20.0f * logs.a;
        const float sustainDb = 20.0f * logs.b;

        const float gainDb = juce::jlimit (-gainLimitDb, gainLimitDb, sustainDb * lengthAmount * lengthWeight + transientDb * transientAmount * transientWeight);
        return exactPow10 (gainDb * 0.05f);
    }

    // What the previous chunk left for the next one: whether its last target is exact, and the
    // detector ratios it came from, in case a close first target of the next chunk needs it exact.
    struct ChunkEdge
    {
        bool lastExact = true;
        float transientRatio = 1.0f;
        float sustainRatio = 1.0f;
    };

    /*  Gain targets of a chunk, written to out.

    The gain ramp restarts only on a target that differs from the previous one, so the exact
    equality of neighbouring targets matters, not just their values. The vectorised functions
    differ from the C library's by a few units in the last place; wherever two neighbouring
    targets come closer than several times that, both are recomputed exactly (exactTarget) so the
    ramp decides exactly as the plain formula would. Targets of exactly 0 dB and clearly at the
    ±20 dB limits are exact anyway. The ramps run two chunks behind, so the last target of the
    previous chunk (out[-1]) can still be made exact here; the first chunk compares with the
    ramp's own target, which is exact, and the last target of the block is always made exact,
    as the next block can no longer change it.

    The ratio arrays hold a whole chunk; the entries after n are padded here.
*/
    vectormath::ShaperGainLaw gainLawOf (const TransientShaper& shaper) noexcept
    {
        static const float limitGains[2] { std::pow (10.0f, -gainLimitDb * 0.05f), std::pow (10.0f, gainLimitDb * 0.05f) };
        // A limit counts as exact only with a margin, as the C library's sum could sit just inside it.
        return { shaper.transientAmount, shaper.lengthAmount, transientWeight, lengthWeight, gainLimitDb, gainLimitDb * 1.00001f, limitGains[0], limitGains[1], 4.0e-6f };
    }

    void gainTargets (const TransientShaper& shaper, const vectormath::ShaperGainLaw& law, float* transientRatios, float* sustainRatios, float* out, int n, bool firstChunk, bool lastChunk, ChunkEdge& edge) noexcept
    {
        const int padded = (n + 15) / 16 * 16;
        if (n < padded)
        {
            std::fill (transientRatios + n, transientRatios + padded, 1.0f);
            std::fill (sustainRatios + n, sustainRatios + padded, 1.0f);
        }

        // Index 0 holds the target before the chunk.
        float targets[chunkSize + 1];
        float exactFlags[chunkSize + 1];
        targets[0] = firstChunk ? shaper.shaperGain.getTargetValue() : out[-1];
        exactFlags[0] = firstChunk || edge.lastExact ? 1.0f : 0.0f;
        // With both amounts at 0 every target is exactly 1, which only the one before the chunk can be close to.
        const bool neutral = shaper.transientAmount == 0.0f && shaper.lengthAmount == 0.0f;
        if (neutral)
        {
            std::fill (targets + 1, targets + 1 + n, 1.0f);
            std::fill (exactFlags + 1, exactFlags + 1 + n, 1.0f);
        }
        const bool needsExact = neutral ? exactFlags[0] == 0.0f && std::abs (1.0f - targets[0]) <= law.closeTargets
                                        : vectormath::shaperGainTargets (transientRatios, sustainRatios, targets + 1, exactFlags + 1, n, law);

        auto exactTargetAt = [&] (int i)
        {
            return i < 0 ? exactTarget (edge.transientRatio, edge.sustainRatio, shaper.transientAmount, shaper.lengthAmount)
                         : exactTarget (transientRatios[i], sustainRatios[i], shaper.transientAmount, shaper.lengthAmount);
        };

        float* t = targets + 1;
        bool previousExact = exactFlags[n] > 0.0f;
        if (needsExact)
        {
            float previous = targets[0];
            previousExact = exactFlags[0] > 0.0f;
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

        if (! firstChunk)
            out[-1] = targets[0];
        std::copy (t, t + n, out);

        // Made exact after the copy, so that the ramp's steps before it need not wait for it.
        if (lastChunk && ! previousExact)
        {
            out[n - 1] = exactTargetAt (n - 1);
            previousExact = true;
        }
        edge = { previousExact, transientRatios[n - 1], sustainRatios[n - 1] };
    }

    // The gain ramps one by one with GainRamp's arithmetic, on local copies of their state so the
    // recursion stays in registers (a store of a gain could otherwise alias the ramp's fields).
    // Dividing by a ramp length that is a power of two is exactly a multiplication by its
    // reciprocal, which keeps a division off the recursion at the usual rates.
    template <int count>
    struct ScalarRamps
    {
        TransientShaper* const* shapers;
        GainRamp ramps[(size_t) count];
        float reciprocals[(size_t) count];
        bool powersOfTwo[(size_t) count];

        explicit ScalarRamps (TransientShaper* const* s) noexcept : shapers (s)
        {
            for (int k = 0; k < count; ++k)
            {
                ramps[k] = shapers[k]->shaperGain;
                const int steps = ramps[k].stepsToTarget;
                powersOfTwo[k] = steps > 0 && (steps & (steps - 1)) == 0;
                reciprocals[k] = steps > 0 ? 1.0f / (float) steps : 0.0f;
            }
        }

        void step (float* const* gains, int index) noexcept
        {
            for (int k = 0; k < count; ++k)
            {
                auto& ramp = ramps[k];
                const float value = gains[k][index];
                if (powersOfTwo[k])
                {
                    if (value != ramp.target)
                    {
                        ramp.target = value;
                        ramp.countdown = ramp.stepsToTarget;
                        ramp.step = (ramp.target - ramp.current) * reciprocals[k];
                    }
                }
                else
                {
                    ramp.setTargetValue (value);
                }
                gains[k][index] = ramp.getNextValue();
            }
        }

        void save() const noexcept
        {
            for (int k = 0; k < count; ++k)
                shapers[k]->shaperGain = ramps[k];
        }
    };

#if BELRO_TRANSIENT_SHAPER_SSE2
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    // The four followers of one shaper share a vector: lanes transientFast, transientSlow,
    // sustainShort, sustainLong. Each lane does the scalar step's operations in the same order.
    template <int count>
    struct DetectorFollowers
    {
        TransientShaper* const* shapers;
        __m128 envelopes[(size_t) count], attacks[(size_t) count], releases[(size_t) count];
        // The recursion only keeps the offset envelopes; their ratios follow, four samples per vector.
        __m128 shifted[(size_t) count][chunkSize];

        explicit DetectorFollowers (TransientShaper* const* s) noexcept : shapers (s)
        {
            for (int k = 0; k < count; ++k)
            {
                const auto& t = *shapers[k];
                envelopes[k] = _mm_setr_ps (t.transientFast.envelope, t.transientSlow.envelope, t.sustainShort.envelope, t.sustainLong.envelope);
                attacks[k] = _mm_setr_ps (t.transientFast.attackCoeff, t.transientSlow.attackCoeff, t.sustainShort.attackCoeff, t.sustainLong.attackCoeff);
                releases[k] = _mm_setr_ps (t.transientFast.releaseCoeff, t.transientSlow.releaseCoeff, t.sustainShort.releaseCoeff, t.sustainLong.releaseCoeff);
            }
        }

        void step (const float* const* detectors, int index, int slot) noexcept
        {
            const __m128 offset = _mm_set1_ps (ratioOffset);
            for (int k = 0; k < count; ++k)
            {
                const __m128 x = _mm_set1_ps (std::abs (detectors[k][index]));
                const __m128 coefficient = select (_mm_cmpgt_ps (x, envelopes[k]), attacks[k], releases[k]);
                envelopes[k] = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (envelopes[k], x), coefficient), x);
                shifted[k][slot] = _mm_add_ps (envelopes[k], offset);
            }
        }

        // step without keeping the ratios' inputs, for a shaper whose gains do not need them.
        void advance (const float* const* detectors, int index) noexcept
        {
            for (int k = 0; k < count; ++k)
            {
                const __m128 x = _mm_set1_ps (std::abs (detectors[k][index]));
                const __m128 coefficient = select (_mm_cmpgt_ps (x, envelopes[k]), attacks[k], releases[k]);
                envelopes[k] = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (envelopes[k], x), coefficient), x);
            }
        }

        void finishChunk (int n, float (*transientRatios)[chunkSize], float (*sustainRatios)[chunkSize]) noexcept
        {
            const int groups = (n + 3) / 4;
            for (int k = 0; k < count; ++k)
            {
                // The ratio arrays hold a whole chunk; a short chunk repeats its last sample to fill the group.
                for (int i = n; i < groups * 4; ++i)
                    shifted[k][i] = shifted[k][n - 1];

                for (int group = 0; group < groups; ++group)
                {
                    const __m128* v = shifted[k] + 4 * group;
                    // (a + offset) / (b + offset) and (d + offset) / (c + offset) of two samples per division.
                    const __m128 first = _mm_div_ps (_mm_shuffle_ps (v[0], v[1], _MM_SHUFFLE (3, 0, 3, 0)),
                                                     _mm_shuffle_ps (v[0], v[1], _MM_SHUFFLE (2, 1, 2, 1)));
                    const __m128 second = _mm_div_ps (_mm_shuffle_ps (v[2], v[3], _MM_SHUFFLE (3, 0, 3, 0)),
                                                      _mm_shuffle_ps (v[2], v[3], _MM_SHUFFLE (2, 1, 2, 1)));
                    _mm_storeu_ps (transientRatios[k] + 4 * group, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
                    _mm_storeu_ps (sustainRatios[k] + 4 * group, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
                }
            }
        }

        void save() const noexcept
        {
            for (int k = 0; k < count; ++k)
            {
                alignas (16) float lanes[4];
                _mm_store_ps (lanes, envelopes[k]);
                shapers[k]->transientFast.envelope = lanes[0];
                shapers[k]->transientSlow.envelope = lanes[1];
                shapers[k]->sustainShort.envelope = lanes[2];
                shapers[k]->sustainLong.envelope = lanes[3];
            }
        }
    };

    // The gain ramps of up to three shapers as the lanes of one vector, with GainRamp's arithmetic.
    template <int count>
    struct VectorRamps
    {
        TransientShaper* const* shapers;
        __m128 cur, tgt, stp, cnt, length, reciprocal;
        bool powerOfTwo;

        explicit VectorRamps (TransientShaper* const* s) noexcept : shapers (s)
        {
            alignas (16) float current[4] { 1.0f, 1.0f, 1.0f, 1.0f }, target[4] { 1.0f, 1.0f, 1.0f, 1.0f }, step[4] {}, countdown[4] {};
            for (int k = 0; k < count; ++k)
            {
                const auto& ramp = shapers[k]->shaperGain;
                current[k] = ramp.current;
                target[k] = ramp.target;
                step[k] = ramp.step;
                countdown[k] = (float) ramp.countdown;
            }

            cur = _mm_load_ps (current);
            tgt = _mm_load_ps (target);
            stp = _mm_load_ps (step);
            cnt = _mm_load_ps (countdown);
            const int steps = shapers[0]->shaperGain.stepsToTarget;
            length = _mm_set1_ps ((float) steps);
            // Dividing by a power of two is exactly a multiplication by its reciprocal.
            powerOfTwo = (steps & (steps - 1)) == 0;
            reciprocal = _mm_set1_ps (1.0f / (float) steps);
        }

        void step (float* const* gains, int index) noexcept
        {
            const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
            // Lanes without a shaper keep a target of 1, so they never restart.
            const __m128 newTarget = _mm_setr_ps (gains[0][index],
                                                  count > 1 ? gains[count > 1 ? 1 : 0][index] : 1.0f,
                                                  count > 2 ? gains[count > 2 ? 2 : 0][index] : 1.0f,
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
            for (int k = 0; k < count; ++k)
                gains[k][index] = lanes[k];
        }

        void save() const noexcept
        {
            alignas (16) float current[4], target[4], step[4], countdown[4];
            _mm_store_ps (current, cur);
            _mm_store_ps (target, tgt);
            _mm_store_ps (step, stp);
            _mm_store_ps (countdown, cnt);
            for (int k = 0; k < count; ++k)
            {
                auto& ramp = shapers[k]->shaperGain;
                ramp.current = current[k];
                ramp.target = target[k];
                ramp.step = step[k];
                ramp.countdown = (int) countdown[k];
            }
        }
    };
#else
    template <int count>
    struct DetectorFollowers
    {
        TransientShaper* const* shapers;
        float transientRatios[(size_t) count][chunkSize];
        float sustainRatios[(size_t) count][chunkSize];

        explicit DetectorFollowers (TransientShaper* const* s) noexcept : shapers (s) {}

        void step (const float* const* detectors, int index, int slot) noexcept
        {
            for (int k = 0; k < count; ++k)
            {
                auto& t = *shapers[k];
                const float x = std::abs (detectors[k][index]);
                const float a = t.transientFast.process (x);
                const float b = t.transientSlow.process (x);
                const float c = t.sustainShort.process (x);
                const float d = t.sustainLong.process (x);
                transientRatios[k][slot] = (a + ratioOffset) / (b + ratioOffset);
                sustainRatios[k][slot] = (d + ratioOffset) / (c + ratioOffset);
            }
        }

        void advance (const float* const* detectors, int index) noexcept
        {
            for (int k = 0; k < count; ++k)
            {
                auto& t = *shapers[k];
                const float x = std::abs (detectors[k][index]);
                t.transientFast.process (x);
                t.transientSlow.process (x);
                t.sustainShort.process (x);
                t.sustainLong.process (x);
            }
        }

        void finishChunk (int n, float (*transientOut)[chunkSize], float (*sustainOut)[chunkSize]) noexcept
        {
            for (int k = 0; k < count; ++k)
            {
                std::copy (transientRatios[k], transientRatios[k] + n, transientOut[k]);
                std::copy (sustainRatios[k], sustainRatios[k] + n, sustainOut[k]);
            }
        }

        void save() const noexcept {}
    };
#endif

    /*  The shapers as a pipeline over chunks: while the followers run through chunk c, the gain
    ramps run through the samples before the last one of chunk c - 1, in the same loop, so the
    two recursions overlap; the gain law of chunk c follows once its followers are done. The
    last target of chunk c - 1 stays open until chunk c's targets are known, so the ramps keep one
    sample more than a chunk behind. Short blocks run in short chunks, so that the recursions
    overlap there too; but several shapers side by side already fill the vectors of both
    recursions, and up to 32 samples they run in one chunk, which saves a round of the per-chunk
    work for less overlap.
*/
    // Both recursions are locals here, so the compiler can keep their state in registers.
    // sink (index) runs as soon as the gains at index are out.
    template <int count, typename Ramps, typename Sink>
    void runPipeline (TransientShaper* const* shapers, const float* const* detectors, float* const* gains, int numSamples, Sink&& sink) noexcept
    {
        DetectorFollowers<count> followers (shapers);
        Ramps ramps (shapers);
        float transientRatios[(size_t) count][chunkSize];
        float sustainRatios[(size_t) count][chunkSize];
        ChunkEdge edges[(size_t) count];
        vectormath::ShaperGainLaw laws[(size_t) count];
        for (int s = 0; s < count; ++s)
            laws[s] = gainLawOf (*shapers[s]);

        // Sixteen samples fill the gain law's widest vectors.
        const int length = count > 1 && numSamples <= 32 ? 32 : (numSamples <= 2 * chunkSize ? 16 : chunkSize);
        int ramped = 0;
        for (int start = 0; start < numSamples; start += length)
        {
            const int n = std::min (length, numSamples - start);
            const int settled = std::max (0, start - 1);
            const int both = std::min (n, settled - ramped);
            for (int i = 0; i < both; ++i)
            {
                followers.step (detectors, start + i, i);
                ramps.step (gains, ramped + i);
                sink (ramped + i);
            }
            ramped += both;
            for (int i = both; i < n; ++i)
                followers.step (detectors, start + i, i);
            for (; ramped < settled; ++ramped)
            {
                ramps.step (gains, ramped);
                sink (ramped);
            }

            followers.finishChunk (n, transientRatios, sustainRatios);
            for (int s = 0; s < count; ++s)
                gainTargets (*shapers[s], laws[s], transientRatios[s], sustainRatios[s], gains[s] + start, n, start == 0, start + n == numSamples, edges[s]);
        }
        for (; ramped < numSamples; ++ramped)
        {
            ramps.step (gains, ramped);
            sink (ramped);
        }

        followers.save();
        ramps.save();
    }

    // With both amounts at 0 every target is exactly 1, and a ramp at rest there hands out 1 for
    // every one of them and stays as it is: only the followers move.
    bool restsAtUnity (const TransientShaper& shaper) noexcept
    {
        return shaper.transientAmount == 0.0f && shaper.lengthAmount == 0.0f && ! shaper.shaperGain.isSmoothing() && shaper.shaperGain.getTargetValue() == 1.0f;
    }

    // runPipeline for one shaper that rests at unity: the gains are all 1, so neither the gain law
    // nor the ramp runs, and the sink follows each sample at once.
    template <typename Sink>
    void runAtUnity (TransientShaper* shaper, const float* detector, float* gains, int numSamples, Sink&& sink) noexcept
    {
        DetectorFollowers<1> followers (&shaper);
        for (int i = 0; i < numSamples; ++i)
        {
            followers.advance (&detector, i);
            gains[i] = 1.0f;
            sink (i);
        }
        followers.save();
    }

    // runPipeline for one shaper, or runAtUnity where that gives the same; returns whether it was the latter.
    template <typename Sink>
    bool runOne (TransientShaper* shaper, const float* detector, float* gains, int numSamples, Sink&& sink) noexcept
    {
        if (restsAtUnity (*shaper))
        {
            runAtUnity (shaper, detector, gains, numSamples, sink);
            return true;
        }

        runPipeline<1, ScalarRamps<1>> (&shaper, &detector, &gains, numSamples, sink);
        return false;
    }

    template <int count>
    void processGroup (TransientShaper* const* shapers, const float* const* detectors, float* const* gains, int numSamples) noexcept
    {
        // A new target at almost every sample makes the linear ramp act as a one-pole smoother.
#if BELRO_TRANSIENT_SHAPER_SSE2
        bool sameRampLength = true;
        for (int s = 1; s < count; ++s)
            sameRampLength = sameRampLength && shapers[s]->shaperGain.stepsToTarget == shapers[0]->shaperGain.stepsToTarget;

        // One ramp alone is quicker in scalar code than in a vector.
        if (count > 1 && sameRampLength && shapers[0]->shaperGain.stepsToTarget > 0)
        {
            runPipeline<count, VectorRamps<count>> (shapers, detectors, gains, numSamples, [] (int) {});
            return;
        }
#endif
        runPipeline<count, ScalarRamps<count>> (shapers, detectors, gains, numSamples, [] (int) {});
    }
} // namespace

bool TransientShaper::processAndApply (const float* detector,
                                       float* gains,
                                       int numSamples,
                                       float* const* channels,
                                       int numChannels,
                                       ToneShelves* shelves,
                                       float* const* destinations) noexcept
{
    float* const* out = destinations != nullptr ? destinations : channels;
    if (shelves == nullptr)
    {
        return runOne (this, detector, gains, numSamples, [&] (int i)
                       {
                           for (int ch = 0; ch < numChannels; ++ch)
                               out[ch][i] = channels[ch][i] * gains[i]; });
    }

    jassert (numChannels >= 1 && numChannels <= ShelfFilter::maxChannels);
    const float* from[2] { channels[0], channels[numChannels - 1] };
    float* to[2] { out[0], out[numChannels - 1] };
    SkewedShelvesRun run (shelves->presenceShelf, shelves->airShelf, numChannels);
    const bool unity = runOne (this, detector, gains, numSamples, [&] (int i)
                               { run.step (from, to, i, gains[i]); });
    run.finish (to, numSamples);
    run.save (shelves->presenceShelf, shelves->airShelf);
    return unity;
}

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

float TransientShaper::exactGainTarget (float transientRatio, float sustainRatio) const noexcept
{
    return exactTarget (transientRatio, sustainRatio, transientAmount, lengthAmount);
}
} // namespace belro
