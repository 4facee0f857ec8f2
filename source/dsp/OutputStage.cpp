#include "OutputStage.h"

#include "../processor/ParameterSnapshot.h"
#include "VectorMath.h"

#include <cmath>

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

    // Assigning through the shared object reuses its storage: no allocation on the audio thread.
    void assignHighShelf (juce::dsp::IIR::Coefficients<float>& target, double sampleRate, float frequency, float gain) noexcept
    {
        target = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, frequency, shelfQ, gain);
    }

    // The four state values of both shelves (lv1, lv2 of the first, then of the second) for each
    // of at most two channels.
    using ShelfStates = float[4][ShelfFilter::maxChannels];

    // Both shelves over the block with juce::dsp::IIR::Filter's order of operations.
    template <int numChannels>
    void runShelves (float* const* samples, int numSamples, const float* f, const float* g, ShelfStates& state) noexcept
    {
#if BELRO_OUTPUT_STAGE_SSE2
        // The channels in the lanes of one vector (a mono channel in both); the loads of a sample
        // come before its stores.
        auto lanes = [] (const float* values)
        { return _mm_unpacklo_ps (_mm_load_ss (values), _mm_load_ss (values + numChannels - 1)); };
        __m128 firstLv1 = lanes (state[0]), firstLv2 = lanes (state[1]), secondLv1 = lanes (state[2]), secondLv2 = lanes (state[3]);
        __m128 fs[5], gs[5];
        for (int k = 0; k < 5; ++k)
        {
            fs[k] = _mm_set1_ps (f[k]);
            gs[k] = _mm_set1_ps (g[k]);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const __m128 input = _mm_unpacklo_ps (_mm_load_ss (samples[0] + i), _mm_load_ss (samples[numChannels - 1] + i));
            const __m128 middle = _mm_add_ps (_mm_mul_ps (input, fs[0]), firstLv1);
            firstLv1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (input, fs[1]), _mm_mul_ps (middle, fs[3])), firstLv2);
            firstLv2 = _mm_sub_ps (_mm_mul_ps (input, fs[2]), _mm_mul_ps (middle, fs[4]));

            const __m128 output = _mm_add_ps (_mm_mul_ps (middle, gs[0]), secondLv1);
            secondLv1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (middle, gs[1]), _mm_mul_ps (output, gs[3])), secondLv2);
            secondLv2 = _mm_sub_ps (_mm_mul_ps (middle, gs[2]), _mm_mul_ps (output, gs[4]));
            _mm_store_ss (samples[numChannels - 1] + i, _mm_shuffle_ps (output, output, _MM_SHUFFLE (1, 1, 1, 1)));
            _mm_store_ss (samples[0] + i, output);
        }

        const __m128 ends[4] { firstLv1, firstLv2, secondLv1, secondLv2 };
        for (int k = 0; k < 4; ++k)
        {
            alignas (16) float values[4];
            _mm_store_ps (values, ends[k]);
            for (int ch = 0; ch < numChannels; ++ch)
                state[k][ch] = values[ch];
        }
#else
        for (int i = 0; i < numSamples; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float input = samples[ch][i];
                const float middle = (input * f[0]) + state[0][ch];
                state[0][ch] = (input * f[1]) - (middle * f[3]) + state[1][ch];
                state[1][ch] = (input * f[2]) - (middle * f[4]);

                const float output = (middle * g[0]) + state[2][ch];
                state[2][ch] = (middle * g[1]) - (output * g[3]) + state[3][ch];
                state[3][ch] = (middle * g[2]) - (output * g[4]);
                samples[ch][i] = output;
            }
#endif
    }

    // Both shelves over the block for a fixed channel count, with the filter's snap to zero of the
    // state at the end of the block.
    template <int numChannels>
    void processShelves (ShelfFilter& first, ShelfFilter& second, juce::AudioBuffer<float>& buffer) noexcept
    {
        float* samples[(size_t) numChannels];
        ShelfStates state {};
        for (int ch = 0; ch < numChannels; ++ch)
        {
            samples[ch] = buffer.getWritePointer (ch);
            state[0][ch] = first.lv1[ch];
            state[1][ch] = first.lv2[ch];
            state[2][ch] = second.lv1[ch];
            state[3][ch] = second.lv2[ch];
        }

        runShelves<numChannels> (samples, buffer.getNumSamples(), first.coefficients->getRawCoefficients(), second.coefficients->getRawCoefficients(), state);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (auto& values : state)
                juce::dsp::util::snapToZero (values[ch]);
            first.lv1[ch] = state[0][ch];
            first.lv2[ch] = state[1][ch];
            second.lv1[ch] = state[2][ch];
            second.lv2[ch] = state[3][ch];
        }
    }

    // The mean-square envelopes of two channels over a chunk (a mono channel runs in both lanes).
    // The recursions are independent, so one loop over both lets their latencies overlap.
    //
    // (e − p) · coefficient + p with the attack coefficient when p > e, else the release one, is
    // the larger of the two results, because the attack coefficient is the smaller and rounding
    // keeps the order; a maximum needs neither a comparison on the recursion's path nor a branch.
    void followMeanSquares (float* const* samples, int start, int n, float* envelopes, float (*meanSquares)[chunkSize], float attack, float release) noexcept
    {
#if BELRO_OUTPUT_STAGE_SSE2
        // The channels in the lanes of one vector.
        const __m128 attacks = _mm_set1_ps (attack), releases = _mm_set1_ps (release);
        __m128 e = _mm_unpacklo_ps (_mm_load_ss (envelopes), _mm_load_ss (envelopes + 1));
        for (int i = 0; i < n; ++i)
        {
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (samples[0] + start + i), _mm_load_ss (samples[1] + start + i));
            const __m128 p = _mm_mul_ps (x, x);
            const __m128 difference = _mm_sub_ps (e, p);
            e = _mm_max_ps (_mm_add_ps (_mm_mul_ps (difference, attacks), p), _mm_add_ps (_mm_mul_ps (difference, releases), p));
            _mm_store_ss (meanSquares[0] + i, e);
            _mm_store_ss (meanSquares[1] + i, _mm_shuffle_ps (e, e, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        _mm_store_ss (envelopes, e);
        _mm_store_ss (envelopes + 1, _mm_shuffle_ps (e, e, _MM_SHUFFLE (1, 1, 1, 1)));
#else
        for (int i = 0; i < n; ++i)
            for (int lane = 0; lane < 2; ++lane)
            {
                const float x = samples[lane][start + i];
                const float p = x * x;
                const float difference = envelopes[lane] - p;
                envelopes[lane] = std::max (difference * attack + p, difference * release + p);
                meanSquares[lane][i] = envelopes[lane];
            }
#endif
    }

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
} // namespace

void ToneShelves::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.numChannels <= (juce::uint32) ShelfFilter::maxChannels);
    sampleRate = spec.sampleRate;
    airShelf.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, airFrequency, shelfQ, 1.0f);
    presenceShelf.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, presenceFrequency, shelfQ, 1.0f);
    reset();
    update (0.0f, 0.0f);
}

void ShelfFilter::reset() noexcept
{
    for (int ch = 0; ch < maxChannels; ++ch)
        lv1[ch] = lv2[ch] = 0.0f;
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
    assignHighShelf (*airShelf.coefficients, sampleRate, airFrequency, dbToGain (air * shelfDbPerUnit));
    assignHighShelf (*presenceShelf.coefficients, sampleRate, presenceFrequency, dbToGain (presence * shelfDbPerUnit));
}

void ToneShelves::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (bypassed)
        return;

    if (buffer.getNumChannels() == 2)
        processShelves<2> (presenceShelf, airShelf, buffer);
    else if (buffer.getNumChannels() == 1)
        processShelves<1> (presenceShelf, airShelf, buffer);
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

void ParallelCompressor::process (juce::AudioBuffer<float>& buffer, float amount) noexcept
{
    if (amount <= 0.0001f)
        return;

    const int numChannels = juce::jmin (buffer.getNumChannels(), (int) envelope.size());
    const int numSamples = buffer.getNumSamples();

    // Each chunk's envelopes are followed before any of its samples is replaced, so the block
    // itself serves as the copy.
    for (int first = 0; first < numChannels; first += 2)
    {
        // A single channel runs in both lanes; the second lane's envelope is dropped.
        const int numLanes = juce::jmin (2, numChannels - first);
        float* samples[2] { buffer.getWritePointer (first), buffer.getWritePointer (first + numLanes - 1) };
        float envelopes[2] { envelope[(size_t) first], envelope[(size_t) (first + numLanes - 1)] };
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = juce::jmin (chunkSize, numSamples - start);
            float meanSquares[2][chunkSize];
            followMeanSquares (samples, start, n, envelopes, meanSquares, attackCoeff, releaseCoeff);
            for (int lane = 0; lane < numLanes; ++lane)
                addCompressedChunk (samples[lane] + start, meanSquares[lane], n, threshold, makeup, amount);
        }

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
    envelope = 0.0f;
    gain = 1.0f;
    lookahead.reset();
}

void OutputStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (mode == 0)
        processLimiter (buffer);
    else
        processSoftClipper (buffer);
}

void OutputStage::processLimiter (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    float* const* samples = buffer.getArrayOfWritePointers();

    // The detector sees the block before the delay: its largest magnitude over the channels.
    fitToBlock (sidechain, 1, numSamples);
    float* peaks = sidechain.getWritePointer (0);
    std::fill (peaks, peaks + numSamples, 0.0f);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int i = 0; i < numSamples; ++i)
            peaks[i] = std::max (peaks[i], std::abs (samples[ch][i]));
        lookahead.process (ch, samples[ch], numSamples);
    }

    // The recursions run in locals, which stay in registers; the loop waits on the envelope's
    // chain, so applying the gain on the way costs nothing.
    float e = envelope, g = gain;
    const double inverseThreshold = 1.0 / (double) threshold;
    for (int i = 0; i < numSamples; ++i)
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

    envelope = e;
    gain = g;
}

void OutputStage::processSoftClipper (juce::AudioBuffer<float>& buffer) noexcept
{
    const float knee = 0.6f * thresholdGain;
    const float range = 0.4f * thresholdGain;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        lookahead.process (ch, samples, buffer.getNumSamples());

        for (int start = 0; start < buffer.getNumSamples(); start += chunkSize)
        {
            const int n = juce::jmin (chunkSize, buffer.getNumSamples() - start);
            float* s = samples + start;
            float shaped[chunkSize];
            if (clipperArguments (s, shaped, n, knee, range))
            {
                vectormath::tanhPositive (shaped, n);
                shapeAboveKnee (s, shaped, n, knee, range);
            }
        }
    }
}
} // namespace belro
