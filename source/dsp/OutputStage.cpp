#include "OutputStage.h"

#include "../common/Decibels.h"
#include "ChunkPipeline.h"
#include "FrequencyLimit.h"
#include "SampleSteps.h"
#include "ShelvesRun.h"
#include "VectorMath.h"

#include <cmath>
#include <limits>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BELRO_OUTPUT_STAGE_SSE2 1
#endif

namespace belro
{
namespace
{
    constexpr float shelfQ = 1.1f;
    constexpr float airFrequency = 10000.0f;
    constexpr float presenceFrequency = 4000.0f;
    constexpr float shelfDbPerUnit = 0.1204f;
    // Per-sample laws after a recursion run over chunks, so their elementary functions see whole arrays.
    constexpr int chunkSize = 64;

    // At low sample rates a shelf's corner would lie at or beyond Nyquist, where its coefficients
    // blow up; there it is held at the highest sound one.
    float shelfCorner (float frequency, double sampleRate) noexcept
    {
        return juce::jmin (frequency, highestSoundCorner (sampleRate));
    }

    // Assigning through the shared object reuses its storage: no allocation on the audio thread.
    void assignHighShelf (juce::dsp::IIR::Coefficients<float>& target, double sampleRate, float frequency, float gain) noexcept
    {
        target = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, shelfCorner (frequency, sampleRate), shelfQ, gain);
    }

#if BELRO_OUTPUT_STAGE_SSE2
    /*  The mean-square envelopes of a channel pair (a mono channel in both lanes). The
    recursions are independent, so one vector serves both and their latencies overlap.

    (e − p) · coefficient + p with the attack coefficient when p > e, else the release one, is
    the larger of the two results, because the attack coefficient is the smaller and rounding
    keeps the order; a maximum needs neither a comparison on the recursion's path nor a branch.
*/
    struct MeanSquaresRun
    {
        __m128 e, attacks, releases;

        MeanSquaresRun (const float* envelopes, float attack, float release) noexcept
            : e (_mm_setr_ps (envelopes[0], envelopes[1], 0.0f, 0.0f)),
              attacks (_mm_set1_ps (attack)),
              releases (_mm_set1_ps (release))
        {
        }

        void step (const float* const* samples, int i, float (*meanSquares)[chunkSize], int slot) noexcept
        {
            const __m128 x = loadPair (samples, i);
            const __m128 p = _mm_mul_ps (x, x);
            const __m128 difference = _mm_sub_ps (e, p);
            e = _mm_max_ps (_mm_add_ps (_mm_mul_ps (difference, attacks), p), _mm_add_ps (_mm_mul_ps (difference, releases), p));
            _mm_store_ss (meanSquares[0] + slot, e);
            _mm_store_ss (meanSquares[1] + slot, _mm_shuffle_ps (e, e, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        void save (float* envelopes) const noexcept { unpackPair (e, envelopes, envelopes + 1); }
    };
#else
    struct MeanSquaresRun
    {
        float e[2];
        float attack, release;

        MeanSquaresRun (const float* envelopes, float attackCoeff, float releaseCoeff) noexcept
            : e { envelopes[0], envelopes[1] }, attack (attackCoeff), release (releaseCoeff)
        {
        }

        void step (const float* const* samples, int i, float (*meanSquares)[chunkSize], int slot) noexcept
        {
            for (int lane = 0; lane < 2; ++lane)
            {
                const float x = samples[lane][i];
                const float p = x * x;
                const float difference = e[lane] - p;
                e[lane] = std::max (difference * attack + p, difference * release + p);
                meanSquares[lane][slot] = e[lane];
            }
        }

        void save (float* envelopes) const noexcept
        {
            envelopes[0] = e[0];
            envelopes[1] = e[1];
        }
    };
#endif

    // reduction[i] = rms / threshold where the RMS is over the threshold, else 1; returns whether
    // any is over.
    bool reductionRatios (const float* meanSquares, float* reduction, int n, float threshold) noexcept
    {
        int i = 0;
        bool anyOver = false;
#if BELRO_OUTPUT_STAGE_SSE2
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), thresholds = _mm_set1_ps (threshold);
        __m128 overs = zero;
        for (; i + 4 <= n; i += 4)
        {
            // max (0, x) keeps what max (x, 0) keeps: x itself unless it is below 0.
            const __m128 rms = _mm_sqrt_ps (_mm_max_ps (zero, _mm_loadu_ps (meanSquares + i)));
            const __m128 over = _mm_cmpgt_ps (rms, thresholds);
            _mm_storeu_ps (reduction + i, _mm_or_ps (_mm_and_ps (over, _mm_div_ps (rms, thresholds)), _mm_andnot_ps (over, one)));
            overs = _mm_or_ps (overs, over);
        }
        anyOver = _mm_movemask_ps (overs) != 0;
#endif
        for (; i < n; ++i)
        {
            const float rms = std::sqrt (std::max (meanSquares[i], 0.0f));
            const bool over = rms > threshold;
            reduction[i] = over ? rms / threshold : 1.0f;
            anyOver |= over;
        }
        return anyOver;
    }

    // The compressor's gain law over a chunk of one channel; the compressed copy is added in place.
    void addCompressedChunk (float* s, const float* meanSquares, int n, float threshold, float makeup, float amount) noexcept
    {
        float reduction[chunkSize];
        if (reductionRatios (meanSquares, reduction, n, threshold))
            vectormath::power (reduction, n, -0.8333333f);

        // Below the threshold the reduction is exactly 1 (pow would give 1 for a ratio of 1 too).
        for (int i = 0; i < n; ++i)
            s[i] += (reduction[i] * makeup * s[i]) * amount;
    }

    // shaped[i] = (|s[i]| − knee) / range above the knee, else 0; returns whether any is above.
    bool clipperArguments (const float* s, float* shaped, int n, float knee, float range) noexcept
    {
        int i = 0;
        bool anyAbove = false;
#if BELRO_OUTPUT_STAGE_SSE2
        const __m128 signs = _mm_set1_ps (-0.0f), knees = _mm_set1_ps (knee), ranges = _mm_set1_ps (range);
        __m128 aboves = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
        {
            const __m128 magnitude = _mm_andnot_ps (signs, _mm_loadu_ps (s + i));
            const __m128 above = _mm_cmpgt_ps (magnitude, knees);
            _mm_storeu_ps (shaped + i, _mm_and_ps (above, _mm_div_ps (_mm_sub_ps (magnitude, knees), ranges)));
            aboves = _mm_or_ps (aboves, above);
        }
        anyAbove = _mm_movemask_ps (aboves) != 0;
#endif
        for (; i < n; ++i)
        {
            const float magnitude = std::abs (s[i]);
            const bool above = magnitude > knee;
            shaped[i] = above ? (magnitude - knee) / range : 0.0f;
            anyAbove |= above;
        }
        return anyAbove;
    }

    // Above the knee, s[i] = knee + range · shaped[i] with the sign of s[i].
    void shapeAboveKnee (float* s, const float* shaped, int n, float knee, float range) noexcept
    {
        int i = 0;
#if BELRO_OUTPUT_STAGE_SSE2
        const __m128 signs = _mm_set1_ps (-0.0f), knees = _mm_set1_ps (knee), ranges = _mm_set1_ps (range);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps (s + i);
            const __m128 above = _mm_cmpgt_ps (_mm_andnot_ps (signs, x), knees);
            // The shaped magnitude is positive, so its sign is the sign bit of x.
            const __m128 shapedSample = _mm_or_ps (_mm_add_ps (knees, _mm_mul_ps (ranges, _mm_loadu_ps (shaped + i))), _mm_and_ps (signs, x));
            _mm_storeu_ps (s + i, _mm_or_ps (_mm_and_ps (above, shapedSample), _mm_andnot_ps (above, x)));
        }
#endif
        for (; i < n; ++i)
            if (std::abs (s[i]) > knee)
                s[i] = std::copysign (knee + range * shaped[i], s[i]);
    }

    float coefficientForTime (double sampleRate, double seconds) noexcept
    {
        return std::exp (-1.0f / (float) (seconds * sampleRate));
    }

    // The compressed copy of a chunk of a channel pair added in place, from its mean squares.
    void addCompressed (const ParallelCompressor& compressor, float* const* pair, int numLanes, int start, int n, const float (*meanSquares)[chunkSize], float amount) noexcept
    {
        for (int lane = 0; lane < numLanes; ++lane)
            addCompressedChunk (pair[lane] + start, meanSquares[lane], n, compressor.threshold, compressor.makeup, amount);
    }

    // The limiter's detector sees the block before the delay: its largest magnitude over the channels.
    void detectAndDelay (OutputStage& stage, float* const* samples, int numChannels, int start, int n, float* peaks) noexcept
    {
        std::fill (peaks + start, peaks + start + n, 0.0f);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int i = start; i < start + n; ++i)
                peaks[i] = std::max (peaks[i], std::abs (samples[ch][i]));
            stage.lookahead.process (ch, samples[ch] + start, n);
        }
    }

    // The limiter's envelope and gain, a sample at a time. The loop waits on the envelope's
    // chain, so applying the gain on the way costs nothing.
    struct LimiterRun
    {
        const LimiterRelease& release;
        const float threshold;
        const double inverseThreshold;
        float e, g;

        explicit LimiterRun (const OutputStage& stage) noexcept
            : release (stage.release), threshold (stage.threshold), inverseThreshold (1.0 / (double) stage.threshold), e (stage.envelope), g (stage.gain)
        {
        }

        void step (const float* peaks, float* const* samples, int numChannels, int i) noexcept
        {
            const float coefficient = release.coefficientFor (e, inverseThreshold);
            e = std::max (coefficient * e, peaks[i]);

            // Written as minima, which need no branch: the target is threshold / envelope above
            // the threshold and 1 at or below it (0 gives infinity); the gain drops to the
            // target at once or recovers towards it from below without passing it.
            const float target = std::min (threshold / e, 1.0f);
            g = std::min ((g - target) * coefficient + target, target);
            for (int ch = 0; ch < numChannels; ++ch)
                samples[ch][i] *= g;
        }

        void save (OutputStage& stage) const noexcept
        {
            stage.envelope = e;
            stage.gain = g;
        }
    };

    /*  Shelves, compressor and limiter of one or two channels as a pipeline over chunks: while
    the shelves and the compressor's envelopes run through chunk c, the limiter runs through
    chunk c - 1 in the same loop, so the three recursions overlap. Chunk c's compressed copy,
    its peaks and its delay follow once its envelopes are known. Each stage sees its samples in
    the order and with the arithmetic of its own process().
*/
    template <bool withShelves, bool withCompressor>
    void runChain (ToneShelves& tone, ParallelCompressor& compressor, OutputStage& stage, float* const* channels, int numChannels, int numSamples, float amount) noexcept
    {
        float* pair[2] { channels[0], channels[numChannels - 1] };
        std::optional<ShelvesRun> shelves;
        if constexpr (withShelves)
            shelves.emplace (tone.presenceShelf, tone.airShelf, numChannels);
        float envelopes[2] { compressor.envelope[0], compressor.envelope[(size_t) numChannels - 1] };
        MeanSquaresRun squares (envelopes, compressor.attackCoeff, compressor.releaseCoeff);
        LimiterRun limiter (stage);

        fitToBlock (stage.sidechain, 1, numSamples);
        float* peaks = stage.sidechain.getWritePointer (0);
        float meanSquares[2][chunkSize];
        auto front = [&] (int i, int slot)
        {
            if constexpr (withShelves)
                shelves->step (pair, i);
            if constexpr (withCompressor)
                squares.step (pair, i, meanSquares, slot);
        };

        runChunkPipeline<chunkSize, 1> (
            numSamples,
            front,
            [&] (int index)
            { limiter.step (peaks, channels, numChannels, index); },
            [&] (int start, int length)
            {
                if constexpr (withCompressor)
                    addCompressed (compressor, pair, numChannels, start, length, meanSquares, amount);
                detectAndDelay (stage, channels, numChannels, start, length, peaks);
            });

        if constexpr (withShelves)
            shelves->save (tone.presenceShelf, tone.airShelf);
        if constexpr (withCompressor)
        {
            squares.save (envelopes);
            for (int ch = 0; ch < numChannels; ++ch)
                compressor.envelope[(size_t) ch] = envelopes[ch];
        }
        limiter.save (stage);
    }
} // namespace

void ToneShelves::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.numChannels <= (juce::uint32) ShelfFilter::maxChannels);
    sampleRate = spec.sampleRate;
    airShelf.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, shelfCorner (airFrequency, sampleRate), shelfQ, 1.0f);
    presenceShelf.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, shelfCorner (presenceFrequency, sampleRate), shelfQ, 1.0f);
    forgetCoefficientInputs();
    reset();
    update (0.0f, 0.0f);
}

void ShelfFilter::reset() noexcept
{
    for (int ch = 0; ch < maxChannels; ++ch)
        lv1[ch] = lv2[ch] = 0.0f;
}

void ShelfFilter::setHighShelf (double sampleRate, float frequency, float gainDb) noexcept
{
    // Before prepare there is no coefficient object to fill.
    if (coefficients == nullptr || (sampleRate == shelfRate && frequency == shelfFrequency && gainDb == shelfGainDb))
        return;

    shelfRate = sampleRate;
    shelfFrequency = frequency;
    shelfGainDb = gainDb;
    assignHighShelf (*coefficients, sampleRate, frequency, dbToGain (gainDb));
}

void ShelfFilter::forgetCoefficientInputs() noexcept
{
    shelfRate = std::numeric_limits<double>::quiet_NaN();
    shelfFrequency = shelfGainDb = std::numeric_limits<float>::quiet_NaN();
}

void ToneShelves::forgetCoefficientInputs() noexcept
{
    airShelf.forgetCoefficientInputs();
    presenceShelf.forgetCoefficientInputs();
}

void ToneShelves::reset() noexcept
{
    airShelf.reset();
    presenceShelf.reset();
}

void ToneShelves::update (float air, float presence) noexcept
{
    if (air <= 0.0001f && presence <= 0.0001f)
    {
        bypassed = true;
        return;
    }

    bypassed = false;
    airShelf.setHighShelf (sampleRate, airFrequency, air * shelfDbPerUnit);
    presenceShelf.setHighShelf (sampleRate, presenceFrequency, presence * shelfDbPerUnit);
}

void ToneShelves::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (bypassed || numChannels < 1 || numChannels > ShelfFilter::maxChannels)
        return;

    float* pair[2] { channels[0], channels[numChannels - 1] };
    SkewedShelvesRun run (presenceShelf, airShelf, numChannels);
    for (int i = 0; i < numSamples; ++i)
        run.step (pair, pair, i, 1.0f);
    run.finish (pair, numSamples);
    run.save (presenceShelf, airShelf);
}

void ParallelCompressor::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    envelope.assign ((size_t) numChannels, 0.0f);
    threshold = std::pow (10.0f, -2.0f);
    makeup = std::pow (10.0f, 1.725f);
    attackCoeff = coefficientForTime (sampleRate, 0.002);
    releaseCoeff = coefficientForTime (sampleRate, 0.14);
}

void ParallelCompressor::reset() noexcept
{
    std::fill (envelope.begin(), envelope.end(), 0.0f);
}

void ParallelCompressor::process (float* const* channels, int numBlockChannels, int numSamples, float amount) noexcept
{
    if (! isOnAt (amount))
        return;

    const int numChannels = juce::jmin (numBlockChannels, (int) envelope.size());

    // Each chunk's envelopes are followed before any of its samples is replaced, so the block
    // itself serves as the copy.
    for (int first = 0; first < numChannels; first += 2)
    {
        // A single channel runs in both lanes; the second lane's envelope is dropped.
        const int numLanes = juce::jmin (2, numChannels - first);
        float* pair[2] { channels[first], channels[first + numLanes - 1] };
        float envelopes[2] { envelope[(size_t) first], envelope[(size_t) (first + numLanes - 1)] };
        MeanSquaresRun run (envelopes, attackCoeff, releaseCoeff);
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = juce::jmin (chunkSize, numSamples - start);
            float meanSquares[2][chunkSize];
            for (int i = 0; i < n; ++i)
                run.step (pair, start + i, meanSquares, i);
            addCompressed (*this, pair, numLanes, start, n, meanSquares, amount);
        }

        run.save (envelopes);
        for (int lane = 0; lane < numLanes; ++lane)
            envelope[(size_t) (first + lane)] = envelopes[lane];
    }
}

void OutputStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lookaheadSamples = lookaheadFor (sampleRate);
    lookahead.prepare ((int) spec.numChannels, maximumLookaheadDelay (lookaheadSamples));
    lookahead.setDelay (lookaheadSamples);
    sidechain.setSize (1, (int) spec.maximumBlockSize, false, false, true);
    release.prepare (sampleRate);
    envelope = 0.0f;
    gain = 1.0f;
    lookahead.reset();
}

void OutputStage::reset() noexcept
{
    resetDetector();
    lookahead.reset();
}

void OutputStage::resetDetector() noexcept
{
    envelope = 0.0f;
    gain = 1.0f;
}

void OutputStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (mode == 0)
        processLimiter (channels, numChannels, numSamples);
    else
        processSoftClipper (channels, numChannels, numSamples);
}

void OutputStage::processLimiter (float* const* samples, int numChannels, int numSamples) noexcept
{
    fitToBlock (sidechain, 1, numSamples);
    float* peaks = sidechain.getWritePointer (0);
    detectAndDelay (*this, samples, numChannels, 0, numSamples, peaks);

    LimiterRun run (*this);
    for (int i = 0; i < numSamples; ++i)
        run.step (peaks, samples, numChannels, i);
    run.save (*this);
}

void processOutputStages (ToneShelves& tone, ParallelCompressor& compressor, OutputStage& stage, float* const* channels, int numChannels, int numSamples, float compressorAmount, bool shelvesApplied) noexcept
{
    const bool withShelves = ! tone.bypassed && ! shelvesApplied;
    const bool withCompressor = ParallelCompressor::isOnAt (compressorAmount);
    const bool pipelined = stage.mode == 0 && (withShelves || withCompressor)
                           && numChannels >= 1 && numChannels <= ShelfFilter::maxChannels
                           && (int) compressor.envelope.size() >= numChannels;
    if (! pipelined)
    {
        if (! shelvesApplied)
            tone.process (channels, numChannels, numSamples);
        compressor.process (channels, numChannels, numSamples, compressorAmount);
        stage.process (channels, numChannels, numSamples);
        return;
    }

    if (withShelves && withCompressor)
        runChain<true, true> (tone, compressor, stage, channels, numChannels, numSamples, compressorAmount);
    else if (withShelves)
        runChain<true, false> (tone, compressor, stage, channels, numChannels, numSamples, compressorAmount);
    else
        runChain<false, true> (tone, compressor, stage, channels, numChannels, numSamples, compressorAmount);
}

namespace
{
    // Copies a channel's delayed samples, telling whether every one lies within ±level (a NaN
    // counts as within), as SampleDelay::processWithin measures them.
    bool copyWithin (const float* from, float* to, int numSamples, float level) noexcept
    {
        bool beyond = false;
        int i = 0;
#if BELRO_OUTPUT_STAGE_SSE2
        __m128 largest[2] { _mm_setzero_ps(), _mm_setzero_ps() };
        i = steps::forEachGroupOfFour (numSamples, largest, [&] (int at, __m128& into)
                                       {
                                           const __m128 delayed = _mm_loadu_ps (from + at);
                                           _mm_storeu_ps (to + at, delayed);
                                           into = _mm_max_ps (steps::magnitudes (delayed), into); });
        beyond = _mm_movemask_ps (_mm_cmpgt_ps (_mm_max_ps (largest[0], largest[1]), _mm_set1_ps (level))) != 0;
#endif
        for (; i < numSamples; ++i)
        {
            to[i] = from[i];
            beyond |= std::abs (from[i]) > level;
        }
        return ! beyond;
    }
} // namespace

void OutputStage::clipAboveKnee (float* samples, int numSamples) const noexcept
{
    const float knee = kneeGain();
    const float range = 0.4f * thresholdGain;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        float* s = samples + start;
        float shaped[chunkSize];
        if (clipperArguments (s, shaped, n, knee, range))
        {
            vectormath::tanhPositive (shaped, n);
            shapeAboveKnee (s, shaped, n, knee, range);
        }
    }
}

void OutputStage::processSoftClipper (float* const* channels, int numChannels, int numSamples) noexcept
{
    const float knee = kneeGain();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = channels[ch];
        // With no sample above the knee no chunk has one, and the clipper leaves the channel as it is.
        if (! lookahead.processWithin (ch, samples, numSamples, knee))
            clipAboveKnee (samples, numSamples);
    }
}

void OutputStage::processSoftClipperDelayed (float* const* channels, int numChannels, int numSamples, const float* const* delayed) noexcept
{
    const float knee = kneeGain();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = channels[ch];
        if (! copyWithin (delayed[ch], samples, numSamples, knee))
            clipAboveKnee (samples, numSamples);
    }
}
} // namespace belro
