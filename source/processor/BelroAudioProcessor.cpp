#include "BelroAudioProcessor.h"

#include "../dsp/FrequencyLimit.h"
#include "../dsp/SampleSteps.h"
#include "../gui/BelroAudioProcessorEditor.h"
#include "ParameterLayout.h"
#include "StateChunk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace
{
constexpr double gainRampSeconds = 0.01;

// The dry/wet mix runs over short chunks held on the stack, whatever the block size.
constexpr int chunkSize = 64;

// The elementwise steps are plain loops, not FloatVectorOperations with its call and alignment
// set-up, which would dominate in the short blocks of small host buffers and automation splits.
using belro::steps::forEachSample;

void multiplyBy (float* samples, const float* factors, int numSamples) noexcept
{
    forEachSample (
        numSamples,
        [=] (int i)
        {
#if defined(__SSE2__) || defined(_M_X64)
            _mm_storeu_ps (samples + i, _mm_mul_ps (_mm_loadu_ps (samples + i), _mm_loadu_ps (factors + i)));
#endif
        },
        [=] (int i)
        { samples[i] *= factors[i]; });
}

void multiplyBy (float* samples, float factor, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] *= factor;
}

// The detector signal: the average of the channels, summed from 0 as a loop over them would.
void averageOfChannels (float* mono, const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels == 2)
    {
        const float* left = channels[0];
        const float* right = channels[1];
        forEachSample (
            numSamples,
            [=] (int i)
            {
#if defined(__SSE2__) || defined(_M_X64)
                const __m128 sum = _mm_add_ps (_mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (left + i)), _mm_loadu_ps (right + i));
                _mm_storeu_ps (mono + i, _mm_mul_ps (sum, _mm_set1_ps (0.5f)));
#endif
            },
            [=] (int i)
            { mono[i] = ((0.0f + left[i]) + right[i]) * 0.5f; });
        return;
    }

    const float scale = 1.0f / (float) numChannels;
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += channels[ch][i];
        mono[i] = sum * scale;
    }
}

#if defined(__SSE2__) || defined(_M_X64)
using belro::steps::forEachGroupOfFour;
using belro::steps::largestLane;
using belro::steps::magnitudes;
#endif

// The largest magnitude in the block, as AudioBuffer::getMagnitude gives it, in one pass; a NaN
// sample does not count.
float peakOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return 0.0f;

    const int numSamples = buffer.getNumSamples();
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* samples = buffer.getReadPointer (ch);
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        __m128 peaks[2] { _mm_setzero_ps(), _mm_setzero_ps() };
        i = forEachGroupOfFour (numSamples, peaks, [samples] (int at, __m128& into)
                                { into = _mm_max_ps (magnitudes (_mm_loadu_ps (samples + at)), into); });
        peak = std::max (peak, largestLane (_mm_max_ps (peaks[0], peaks[1])));
#endif
        for (; i < numSamples; ++i)
            peak = std::max (peak, std::abs (samples[i]));
    }
    return peak;
}

// One sample, or a group of four, of a channel of the input: its magnitude into the peak, the host
// bypass delay's copy, the input gain (a gain of exactly 1 leaves the samples as they are, as
// applyInputGain does) and the dry delay's copy. Returns the sample after the gain.
template <bool scaled>
float takeInputSample (float* samples, float* hostCopy, float* dryCopy, float gain, int i, float& peak) noexcept
{
    const float x = samples[i];
    peak = std::max (peak, std::abs (x));
    hostCopy[i] = x;
    const float y = scaled ? x * gain : x;
    if (scaled)
        samples[i] = y;
    dryCopy[i] = y;
    return y;
}

#if defined(__SSE2__) || defined(_M_X64)
template <bool scaled>
__m128 takeInputFour (float* samples, float* hostCopy, float* dryCopy, __m128 gain, int at, __m128& peaks) noexcept
{
    const __m128 x = _mm_loadu_ps (samples + at);
    peaks = _mm_max_ps (magnitudes (x), peaks);
    _mm_storeu_ps (hostCopy + at, x);
    const __m128 y = scaled ? _mm_mul_ps (x, gain) : x;
    if (scaled)
        _mm_storeu_ps (samples + at, y);
    _mm_storeu_ps (dryCopy + at, y);
    return y;
}
#endif

// One channel of the input in one pass; returns its peak as peakOf takes it.
template <bool scaled>
float takeInputChannel (float* samples, float* hostCopy, float* dryCopy, float gain, int numSamples) noexcept
{
    float peak = 0.0f;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 factor = _mm_set1_ps (gain);
    __m128 peaks[2] { _mm_setzero_ps(), _mm_setzero_ps() };
    i = forEachGroupOfFour (numSamples, peaks, [&] (int at, __m128& into)
                            { takeInputFour<scaled> (samples, hostCopy, dryCopy, factor, at, into); });
    peak = largestLane (_mm_max_ps (peaks[0], peaks[1]));
#endif
    for (; i < numSamples; ++i)
        takeInputSample<scaled> (samples, hostCopy, dryCopy, gain, i, peak);
    return peak;
}

// Both channels of a stereo input in one pass, as takeInputChannel takes each, with the detector
// signal averageOfChannels makes of them on the way; returns the peak of both.
template <bool scaled>
float takeStereoInput (float* const* samples, float* const* hostCopies, float* const* dryCopies, float* mono, float gain, int numSamples) noexcept
{
    float peak = 0.0f;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 factor = _mm_set1_ps (gain);
    __m128 peaks[2] { _mm_setzero_ps(), _mm_setzero_ps() };
    i = forEachGroupOfFour (numSamples, peaks, [&] (int at, __m128& into)
                            {
                                const __m128 left = takeInputFour<scaled> (samples[0], hostCopies[0], dryCopies[0], factor, at, into);
                                const __m128 right = takeInputFour<scaled> (samples[1], hostCopies[1], dryCopies[1], factor, at, into);
                                _mm_storeu_ps (mono + at, _mm_mul_ps (_mm_add_ps (_mm_add_ps (_mm_setzero_ps(), left), right), _mm_set1_ps (0.5f))); });
    peak = largestLane (_mm_max_ps (peaks[0], peaks[1]));
#endif
    for (; i < numSamples; ++i)
    {
        const float left = takeInputSample<scaled> (samples[0], hostCopies[0], dryCopies[0], gain, i, peak);
        const float right = takeInputSample<scaled> (samples[1], hostCopies[1], dryCopies[1], gain, i, peak);
        mono[i] = ((0.0f + left) + right) * 0.5f;
    }
    return peak;
}

// A meter's level stands alone: nothing else is published through it, so the store needs no
// ordering, and an ordered one (a locked exchange on x86) would wait for every store of the block.
void storePeak (std::atomic<float>& peak, float value) noexcept
{
    peak.store (value, std::memory_order_relaxed);
}

#if defined(__SSE2__) || defined(_M_X64)
/** Denormals flushed to zero for the block, as juce::ScopedNoDenormals flushes them (flush to zero
    and denormals are zero), but without writing the status register when the host's audio thread
    flushes them already, as hosts usually do: each write costs more than the block's parameter
    reading. */
class ScopedFlushedDenormals
{
public:
    ScopedFlushedDenormals() noexcept
    {
        if (! hostFlushes)
            _mm_setcsr (previous | flushBits);
    }

    ~ScopedFlushedDenormals() noexcept
    {
        if (! hostFlushes)
            _mm_setcsr (previous);
    }

private:
    static constexpr unsigned int flushBits = 0x8040;
    const unsigned int previous = _mm_getcsr();
    const bool hostFlushes = (previous & flushBits) == flushBits;

    JUCE_DECLARE_NON_COPYABLE (ScopedFlushedDenormals)
};
#else
using ScopedFlushedDenormals = juce::ScopedNoDenormals;
#endif

// Calls fn (raw, value) for every parameter the audio thread reads: one list serves every pass.
template <typename Raw, typename Values, typename Fn>
void forEachParameter (const Raw& raw, Values& values, Fn&& fn)
{
    for (int k = 0; k < 3; ++k)
    {
        fn (raw.transBand[k], values.transBand[k]);
        fn (raw.lenBand[k], values.lenBand[k]);
        fn (raw.soloBand[k], values.soloBand[k]);
        fn (raw.muteBand[k], values.muteBand[k]);
    }
    fn (raw.transSingle, values.transSingle);
    fn (raw.lenSingle, values.lenSingle);
    fn (raw.xoverLow, values.xoverLow);
    fn (raw.xoverHigh, values.xoverHigh);
    fn (raw.air, values.air);
    fn (raw.presence, values.presence);
    fn (raw.nyc, values.nyc);
    fn (raw.threshold, values.threshold);
    fn (raw.bandMode, values.bandMode);
    fn (raw.bypass, values.bypass);
    fn (raw.clipMode, values.clipMode);
    fn (raw.inputGain, values.inputGain);
    fn (raw.outputGain, values.outputGain);
    fn (raw.mix, values.mix);
}

void prepareDelay (belro::SampleDelay& delay, int numChannels, float lookahead)
{
    delay.prepare (numChannels, belro::maximumLookaheadDelay (lookahead));
    delay.setDelay (lookahead);
    delay.reset();
}
} // namespace

BelroAudioProcessor::BelroAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", belro::createLayout()),
      presetManager (apvts)
{
    raw = findRawParameters();
    // Until a block reads them, the last values are those the parameters were built with.
    forEachParameter (raw, values, [] (const std::atomic<float>* p, float& value)
                      { value = p->load(); });
    coefficientInputs.forget();
}

BelroAudioProcessor::~BelroAudioProcessor() = default;

BelroAudioProcessor::RawParameters BelroAudioProcessor::findRawParameters()
{
    auto get = [this] (const juce::String& id)
    {
        auto* value = apvts.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    RawParameters r {};
    for (int band = 0; band < 3; ++band)
    {
        r.transBand[band] = get (belro::transBandId (band));
        r.lenBand[band] = get (belro::lenBandId (band));
        r.soloBand[band] = get (belro::soloBandId (band));
        r.muteBand[band] = get (belro::muteBandId (band));
    }
    r.transSingle = get ("transSingle");
    r.lenSingle = get ("lenSingle");
    r.xoverLow = get ("xoverLow");
    r.xoverHigh = get ("xoverHigh");
    r.air = get ("air");
    r.presence = get ("presence");
    r.nyc = get ("nyc");
    r.threshold = get ("threshold");
    r.bandMode = get ("bandMode");
    r.bypass = get ("bypass");
    r.clipMode = get ("clipMode");
    r.inputGain = get ("inputGain");
    r.outputGain = get ("outputGain");
    r.mix = get ("mix");
    return r;
}

const juce::String BelroAudioProcessor::getName() const { return "Belro"; }

double BelroAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool BelroAudioProcessor::acceptsMidi() const { return false; }
bool BelroAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* BelroAudioProcessor::createEditor() { return new BelroAudioProcessorEditor (*this); }
bool BelroAudioProcessor::hasEditor() const { return true; }

int BelroAudioProcessor::getNumPrograms() { return 1; }
int BelroAudioProcessor::getCurrentProgram() { return 0; }
void BelroAudioProcessor::setCurrentProgram (int) {}
// VST3 validators reject a program list entry without a name.
const juce::String BelroAudioProcessor::getProgramName (int) { return "Default"; }
void BelroAudioProcessor::changeProgramName (int, const juce::String&) {}

void BelroAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    belro::saveState (apvts, destData);
}

void BelroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    belro::loadState (apvts, data, sizeInBytes);
}

bool BelroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void BelroAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    const auto channels = (juce::uint32) juce::jmax (1, getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), channels };
    const float lookahead = belro::lookaheadFor (sampleRate);

    for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
        filter->prepare (spec);
    lowAllpass.setAllpass (true);
    for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
        filter->reset();

    tone.prepare (spec);
    parallelComp.prepare (sampleRate, (int) channels);
    outputStage.prepare (spec);

    for (auto& shaper : bandShapers)
        shaper.prepare (sampleRate);
    singleShaper.prepare (sampleRate);

    waveHistory.prepare (sampleRate);
    analyzer.prepare (sampleRate);

    dryBuffer.setSize ((int) channels, (int) spec.maximumBlockSize, false, false, true);
    shapingScratch.setSize (numShapingScratch, (int) spec.maximumBlockSize, false, false, true);

    for (auto* smoother : { &inputGainSmoothed, &outputGainSmoothed, &mixSmoothed })
    {
        smoother->reset (sampleRate, gainRampSeconds);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    prepareDelay (dryDelay, (int) channels, lookahead);
    prepareDelay (hostBypassDelay, (int) channels, lookahead);

    // The delay lines hold back floor(L) samples; reporting exactly that keeps host compensation exact.
    lookaheadLatency = juce::jmax (0, (int) std::floor (lookahead));

    stagesHeldStill = false;
    prepared = true;

    forgetCoefficientInputs();
    updateParameters();
    updateLatency();
}

void BelroAudioProcessor::releaseResources()
{
    resetDsp();
}

void BelroAudioProcessor::resetDsp()
{
    resetRecursiveState();
    outputStage.lookahead.reset();
    dryDelay.reset();
    hostBypassDelay.reset();
}

void BelroAudioProcessor::resetRecursiveState()
{
    for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
        filter->reset();

    tone.reset();
    parallelComp.reset();
    outputStage.resetDetector();

    for (auto& shaper : bandShapers)
        shaper.reset();
    singleShaper.reset();
}

void BelroAudioProcessor::keepDelayLinesFed (const juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < juce::jmin (buffer.getNumChannels(), dryDelay.getNumChannels()); ++ch)
    {
        dryDelay.push (ch, buffer.getReadPointer (ch), numSamples);
        outputStage.lookahead.push (ch, buffer.getReadPointer (ch), numSamples);
    }
    stagesHeldStill = true;
}

void BelroAudioProcessor::feedHostBypassDelay (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < juce::jmin (buffer.getNumChannels(), hostBypassDelay.getNumChannels()); ++ch)
        hostBypassDelay.push (ch, buffer.getReadPointer (ch), buffer.getNumSamples());
}

void BelroAudioProcessor::CoefficientInputs::forget() noexcept
{
    lowCutoff = highCutoff = std::numeric_limits<float>::quiet_NaN();
    air = presence = std::numeric_limits<float>::quiet_NaN();
    thresholdDb = inputGainDb = outputGainDb = std::numeric_limits<float>::quiet_NaN();
}

void BelroAudioProcessor::forgetCoefficientInputs() noexcept
{
    readingApplied = false;
    coefficientInputs.forget();
    tone.forgetCoefficientInputs();
}

bool BelroAudioProcessor::readParameters() noexcept
{
    // Both records are nothing but fields of one type, so they are read as arrays of them.
    constexpr int count = (int) (sizeof (ParameterValues) / sizeof (float));
    static_assert (sizeof (RawParameters) == count * sizeof (std::atomic<float>*));
    static_assert (std::is_standard_layout_v<RawParameters> && std::is_standard_layout_v<ParameterValues>);
    auto* const* sources = reinterpret_cast<std::atomic<float>* const*> (&raw);
    auto* last = reinterpret_cast<float*> (&lastReading);
    auto load = [sources] (int i)
    { return sources[i]->load (std::memory_order_relaxed); };

    // Compared as bits, so a NaN that stays NaN counts as unchanged; it leaves the value as it is
    // either way. The values are gathered in registers four at a time and compared there: a wide
    // compare of values just stored one by one would wait for the stores. An unchanged reading
    // needs no store, as the previous one holds the same bits.
    float now[count];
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
        wideDifferences = _mm_or_si128 (wideDifferences, _mm_xor_si128 (_mm_castps_si128 (v), _mm_loadu_si128 ((const __m128i*) (last + i))));
    }
    differences = _mm_movemask_epi8 (_mm_cmpeq_epi32 (wideDifferences, _mm_setzero_si128())) != 0xffff ? 1u : 0u;
#endif
    for (; i < count; ++i)
    {
        now[i] = load (i);
        std::uint32_t bitsNow, bitsBefore;
        std::memcpy (&bitsNow, now + i, sizeof (bitsNow));
        std::memcpy (&bitsBefore, last + i, sizeof (bitsBefore));
        differences |= bitsNow ^ bitsBefore;
    }

    if (readingApplied && differences == 0)
        return false;

    std::memcpy (last, now, sizeof (now));

    // Hosts hand over finite values: then the whole reading is taken at once.
    if (allFinite (lastReading))
    {
        values = lastReading;
        return true;
    }

    forEachParameter (lastReading, values, [] (float v, float& value)
                      {
                          if (std::isfinite (v))
                              value = v; });
    return true;
}

bool BelroAudioProcessor::allFinite (const ParameterValues& reading) noexcept
{
    // The record is nothing but floats, so it is checked as an array of them: a value is not
    // finite when its exponent bits are all set.
    constexpr int count = (int) (sizeof (ParameterValues) / sizeof (float));
    static_assert (sizeof (ParameterValues) == count * sizeof (float));
    float array[count];
    std::memcpy (array, &reading, sizeof (array));
    std::uint32_t nonFinite = 0;
    for (float v : array)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        nonFinite |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
    }
    return nonFinite == 0;
}

void BelroAudioProcessor::updateParameters()
{
    // Every stage setting below is a function of the values alone (and of the sample rate, whose
    // change forgets the coefficient inputs), so an unchanged reading leaves nothing to do.
    if (! readParameters())
        return;

    readingApplied = true;
    const auto& v = values;
    auto& s = snapshot;

    s.multiBand.store (v.bandMode < 0.5f, std::memory_order_relaxed);
    s.bypassed = v.bypass < 0.5f;
    s.softClip = v.clipMode > 0.5f ? 1 : 0;
    s.xoverLow = v.xoverLow;
    s.xoverHigh = v.xoverHigh;
    s.air = v.air;
    s.presence = v.presence;
    s.nyc = v.nyc;
    s.threshold.store (v.threshold, std::memory_order_relaxed);
    s.transSingle = v.transSingle;
    s.lenSingle = v.lenSingle;

    s.anySolo = false;
    for (int k = 0; k < 3; ++k)
    {
        s.transBand[k] = v.transBand[k];
        s.lenBand[k] = v.lenBand[k];
        s.soloBand[k] = v.soloBand[k] > 0.5f;
        s.muteBand[k] = v.muteBand[k] > 0.5f;
        s.anySolo = s.anySolo || s.soloBand[k];
    }

    // Each coefficient set is a pure function of the values compared here (and of the sample
    // rate, whose change forgets them all), so skipping an unchanged one changes no bit.
    auto& c = coefficientInputs;
    const float fLow = belro::clampBelowNyquist (s.xoverLow, currentSampleRate);
    const float fHigh = belro::clampBelowNyquist (juce::jmax (1.5f * s.xoverLow, s.xoverHigh), currentSampleRate);
    if (fLow != c.lowCutoff)
    {
        lowSplit.setCutoffFrequency (fLow);
        c.lowCutoff = fLow;
    }
    if (fHigh != c.highCutoff)
    {
        highSplit.setCutoffFrequency (fHigh);
        lowAllpass.setCutoffFrequency (fHigh);
        c.highCutoff = fHigh;
    }

    if (s.air != c.air || s.presence != c.presence)
    {
        tone.update (s.air, s.presence);
        c.air = s.air;
        c.presence = s.presence;
    }

    if (v.threshold != c.thresholdDb)
    {
        c.thresholdDb = v.threshold;
        c.thresholdGain = belro::dbToGain (v.threshold);
    }
    outputStage.mode = s.softClip;
    outputStage.thresholdGain = c.thresholdGain;
    outputStage.threshold = juce::jmax (c.thresholdGain, 0.000001f);

    for (int k = 0; k < 3; ++k)
    {
        bandShapers[k].transientAmount = s.transBand[k];
        bandShapers[k].lengthAmount = s.lenBand[k];
    }
    singleShaper.transientAmount = s.transSingle;
    singleShaper.lengthAmount = s.lenSingle;

    if (v.inputGain != c.inputGainDb)
    {
        c.inputGainDb = v.inputGain;
        c.inputGain = belro::dbToGain (v.inputGain);
    }
    if (v.outputGain != c.outputGainDb)
    {
        c.outputGainDb = v.outputGain;
        c.outputGain = belro::dbToGain (v.outputGain);
    }
    inputGainSmoothed.setTargetValue (c.inputGain);
    outputGainSmoothed.setTargetValue (c.outputGain);
    mixSmoothed.setTargetValue (v.mix);
}

void BelroAudioProcessor::updateLatency()
{
    const int wanted = snapshot.bypassed ? 0 : lookaheadLatency;
    if (wanted != getLatencySamples())
        setLatencySamples (wanted);
}

void BelroAudioProcessor::fitScratchBuffers (int numChannels, int numSamples)
{
    belro::fitToBlock (dryBuffer, numChannels, numSamples);
    belro::fitToBlock (shapingScratch, numShapingScratch, numSamples);
}

void BelroAudioProcessor::beginBlock (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    updateParameters();
    updateLatency();
}

bool BelroAudioProcessor::takeInput (juce::AudioBuffer<float>& buffer, float* mono)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    float* hostSlots[maxDirectDryChannels];
    float* drySlots[maxDirectDryChannels];
    bool inPlace = ! inputGainSmoothed.isSmoothing() && ! buffer.hasBeenCleared() && numChannels <= maxDirectDryChannels
                   && numChannels <= hostBypassDelay.getNumChannels() && numChannels <= dryDelay.getNumChannels();
    for (int ch = 0; ch < numChannels && inPlace; ++ch)
    {
        hostSlots[ch] = hostBypassDelay.slotsInRing (ch, numSamples);
        drySlots[ch] = dryDelay.slotsInRing (ch, numSamples, &delayedDry[ch]);
        inPlace = hostSlots[ch] != nullptr && drySlots[ch] != nullptr;
    }

    if (! inPlace)
    {
        storePeak (inputPeak, peakOf (buffer));
        feedHostBypassDelay (buffer);
        applyInputGain (buffer);
        delayDry (buffer);
        return false;
    }

    const float gain = inputGainSmoothed.getTargetValue();
    const bool monoTaken = mono != nullptr && numChannels == 2;
    float peak = 0.0f;
    if (monoTaken)
    {
        float* const* samples = buffer.getArrayOfWritePointers();
        peak = gain != 1.0f ? takeStereoInput<true> (samples, hostSlots, drySlots, mono, gain, numSamples)
                            : takeStereoInput<false> (samples, hostSlots, drySlots, mono, gain, numSamples);
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* samples = buffer.getWritePointer (ch);
            const float channelPeak = gain != 1.0f ? takeInputChannel<true> (samples, hostSlots[ch], drySlots[ch], gain, numSamples)
                                                   : takeInputChannel<false> (samples, hostSlots[ch], drySlots[ch], gain, numSamples);
            peak = std::max (peak, channelPeak);
        }
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        hostBypassDelay.advance (ch, numSamples);
        dryDelay.advance (ch, numSamples);
    }
    storePeak (inputPeak, peak);
    return monoTaken;
}

void BelroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ScopedFlushedDenormals flushedDenormals;
    const int numSamples = buffer.getNumSamples();

    if (! prepared)
    {
        buffer.clear();
        return;
    }

    beginBlock (buffer);

    if (snapshot.bypassed)
    {
        storePeak (inputPeak, peakOf (buffer));
        feedHostBypassDelay (buffer);
        keepDelayLinesFed (buffer);
        storePeak (outputPeak, peakOf (buffer));
        return;
    }

    if (stagesHeldStill)
    {
        resetRecursiveState();
        stagesHeldStill = false;
    }

    fitScratchBuffers (buffer.getNumChannels(), numSamples);
    const bool multiBand = snapshot.multiBand.load (std::memory_order_relaxed);
    // In single-band mode the input pass can make the shaper's detector signal as it goes.
    const bool monoTaken = takeInput (buffer, multiBand ? nullptr : shapingScratch.getWritePointer (monoScratch));

    // In single-band mode the shelves run in the shaper's loop.
    const bool shelvesInShaper = ! multiBand && ! tone.bypassed && buffer.getNumChannels() >= 1 && buffer.getNumChannels() <= belro::ShelfFilter::maxChannels;
    float* lookaheadSlots[maxDirectDryChannels];
    const float* delayedWet[maxDirectDryChannels];
    const bool intoLookahead = ! multiBand && wetGoesStraightIntoLookahead (buffer, shelvesInShaper, lookaheadSlots, delayedWet);
    if (multiBand)
        processMultiBand (buffer);
    else
        processSingleBand (buffer, shelvesInShaper, intoLookahead ? lookaheadSlots : nullptr, monoTaken);

    if (intoLookahead)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            outputStage.lookahead.advance (ch, numSamples);
        outputStage.processSoftClipperDelayed (buffer, delayedWet);
    }
    else
    {
        belro::processOutputStages (tone, parallelComp, outputStage, buffer, snapshot.nyc, shelvesInShaper);
    }
    storePeak (outputPeak, applyMixAndOutputGain (buffer));
}

bool BelroAudioProcessor::wetGoesStraightIntoLookahead (const juce::AudioBuffer<float>& buffer, bool shelvesInShaper, float** slots, const float** delayed) noexcept
{
    // With the soft clipper and no stage between the shaper and it, the shaper can write the block
    // straight into the lookahead delay: the block is not copied through the ring once more, and
    // the clipper's reading of older samples does not wait for the shaper's last recursion.
    const int numChannels = buffer.getNumChannels();
    if (outputStage.mode != 1 || belro::ParallelCompressor::isOnAt (snapshot.nyc) || ! (shelvesInShaper || tone.bypassed)
        || numChannels < 1 || numChannels > maxDirectDryChannels || numChannels > outputStage.lookahead.getNumChannels())
        return false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        slots[ch] = outputStage.lookahead.slotsInRing (ch, buffer.getNumSamples(), &delayed[ch]);
        if (slots[ch] == nullptr)
            return false;
    }
    return true;
}

void BelroAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ScopedFlushedDenormals flushedDenormals;
    const int numSamples = buffer.getNumSamples();

    if (! prepared)
    {
        buffer.clear();
        return;
    }

    beginBlock (buffer);
    storePeak (inputPeak, peakOf (buffer));
    keepDelayLinesFed (buffer);

    // While the plug-in's own bypass is on, the reported latency is already 0.
    if (snapshot.bypassed)
        feedHostBypassDelay (buffer);
    else
        for (int ch = 0; ch < juce::jmin (buffer.getNumChannels(), hostBypassDelay.getNumChannels()); ++ch)
            hostBypassDelay.process (ch, buffer.getWritePointer (ch), numSamples);

    storePeak (outputPeak, peakOf (buffer));
}

void BelroAudioProcessor::applyInputGain (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (! inputGainSmoothed.isSmoothing())
    {
        // A steady gain of exactly 1 would leave every sample as it is.
        const float g = inputGainSmoothed.getTargetValue();
        if (g != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                multiplyBy (buffer.getWritePointer (ch), g, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = inputGainSmoothed.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.getWritePointer (ch)[i] *= g;
    }
}

void BelroAudioProcessor::delayDry (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // Usually the mix reads the delayed samples straight from the delay line, with no copy of
        // the block in between.
        const bool direct = ch < maxDirectDryChannels && ! buffer.hasBeenCleared();
        const float* delayed = direct ? dryDelay.delayInRing (ch, buffer.getReadPointer (ch), numSamples) : nullptr;
        if (delayed == nullptr)
        {
            // What makeCopyOf leaves, without a library call per channel; the scratch buffers
            // already have the block's size.
            float* copy = dryBuffer.getWritePointer (ch);
            if (buffer.hasBeenCleared())
                std::fill (copy, copy + numSamples, 0.0f);
            else
                for (int i = 0; i < numSamples; ++i)
                    copy[i] = buffer.getReadPointer (ch)[i];
            dryDelay.process (ch, copy, numSamples);
            delayed = copy;
        }

        if (ch < maxDirectDryChannels)
            delayedDry[ch] = delayed;
    }
}

const float* BelroAudioProcessor::delayedDrySamples (int channel) const noexcept
{
    return channel < maxDirectDryChannels ? delayedDry[channel] : dryBuffer.getReadPointer (channel);
}

void BelroAudioProcessor::processSingleBand (juce::AudioBuffer<float>& buffer, bool withShelves, float* const* destinations, bool monoTaken)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0)
        return;

    float* mono = shapingScratch.getWritePointer (monoScratch);
    float* gains = shapingScratch.getWritePointer (gainScratch);
    if (! monoTaken)
        averageOfChannels (mono, buffer.getArrayOfReadPointers(), numChannels, numSamples);

    // The whole block at once, so the shaper can overlap its recursions across chunks, and the
    // gains applied in its loop, so the shelves' recursion overlaps them too.
    const bool unity = singleShaper.processAndApply (mono, gains, numSamples, buffer.getArrayOfWritePointers(), numChannels, withShelves ? &tone : nullptr, destinations);

    // The detector signal comes out of arithmetic, so it holds no signalling NaN: gains of exactly
    // 1 would leave it as it is.
    if (! unity)
        multiplyBy (mono, gains, numSamples);
    belro::feedDisplayWithSilentBands (waveHistory, analyzer, mono, numSamples);
}

void BelroAudioProcessor::processMultiBand (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0)
        return;

    float gates[3];
    for (int k = 0; k < 3; ++k)
        gates[k] = snapshot.bandGate (k);

    float* const* scratch = shapingScratch.getArrayOfWritePointers();
    float* band[3][2];
    float* mono[3];
    float* gains[3];
    for (int k = 0; k < 3; ++k)
    {
        band[k][0] = scratch[bandScratch + 2 * k];
        band[k][1] = scratch[bandScratch + 2 * k + 1];
        mono[k] = scratch[monoScratch + k];
        gains[k] = scratch[gainScratch + k];
    }

    // The filters do not depend on the shapers, so the block is split first and shaped band by band.
    const float* input[2] { buffer.getReadPointer (0), buffer.getReadPointer (numChannels - 1) };
    float* lows[2] { band[0][0], band[0][1] };
    float* mids[2] { band[1][0], band[1][1] };
    float* highs[2] { band[2][0], band[2][1] };
    belro::CrossoverFilter::splitThreeBands (lowSplit, highSplit, lowAllpass, input, numChannels, numSamples, lows, mids, highs);

    // A band switched off by its gate is skipped: its shaper stands still and it adds nothing.
    belro::TransientShaper* shapers[3];
    const float* detectors[3];
    float* bandGains[3];
    int numActive = 0;
    for (int k = 0; k < 3; ++k)
    {
        // A band that is off shows nothing on the display.
        if (gates[k] == 0.0f)
        {
            std::fill (mono[k], mono[k] + numSamples, 0.0f);
            std::fill (gains[k], gains[k] + numSamples, 0.0f);
            continue;
        }

        const float* channels[2] { band[k][0], band[k][1] };
        averageOfChannels (mono[k], channels, numChannels, numSamples);

        shapers[numActive] = &bandShapers[k];
        detectors[numActive] = mono[k];
        bandGains[numActive] = gains[k];
        ++numActive;
    }

    if (numActive > 0)
        belro::TransientShaper::processTogether (shapers, detectors, bandGains, numActive, numSamples);

    // The shaped bands are summed straight into the block, whose input the split has already
    // taken, in one pass per channel; the sum starts at 0 and takes the bands in order, as an
    // accumulator would. With every band off the block is silent.
    int active[3];
    int numSounding = 0;
    for (int k = 0; k < 3; ++k)
    {
        if (gates[k] == 0.0f)
            continue;

        // A gate of 1 would leave every gain as it is.
        if (gates[k] != 1.0f)
            multiplyBy (gains[k], gates[k], numSamples);
        active[numSounding++] = k;
    }

    for (int ch = 0; ch < numChannels && numSounding > 0; ++ch)
    {
        float* wet = buffer.getWritePointer (ch);
        const float* g0 = gains[active[0]];
        const float* b0 = band[active[0]][ch];
        const float* g1 = gains[active[juce::jmin (1, numSounding - 1)]];
        const float* b1 = band[active[juce::jmin (1, numSounding - 1)]][ch];
        const float* g2 = gains[active[numSounding - 1]];
        const float* b2 = band[active[numSounding - 1]][ch];
        if (numSounding == 1)
            forEachSample (
                numSamples,
                [=] (int i)
                {
#if defined(__SSE2__) || defined(_M_X64)
                    _mm_storeu_ps (wet + i, _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (_mm_loadu_ps (g0 + i), _mm_loadu_ps (b0 + i))));
#endif
                },
                [=] (int i)
                { wet[i] = 0.0f + g0[i] * b0[i]; });
        else if (numSounding == 2)
            forEachSample (
                numSamples,
                [=] (int i)
                {
#if defined(__SSE2__) || defined(_M_X64)
                    const __m128 first = _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (_mm_loadu_ps (g0 + i), _mm_loadu_ps (b0 + i)));
                    _mm_storeu_ps (wet + i, _mm_add_ps (first, _mm_mul_ps (_mm_loadu_ps (g1 + i), _mm_loadu_ps (b1 + i))));
#endif
                },
                [=] (int i)
                { wet[i] = (0.0f + g0[i] * b0[i]) + g1[i] * b1[i]; });
        else
            forEachSample (
                numSamples,
                [=] (int i)
                {
#if defined(__SSE2__) || defined(_M_X64)
                    const __m128 first = _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (_mm_loadu_ps (g0 + i), _mm_loadu_ps (b0 + i)));
                    const __m128 second = _mm_add_ps (first, _mm_mul_ps (_mm_loadu_ps (g1 + i), _mm_loadu_ps (b1 + i)));
                    _mm_storeu_ps (wet + i, _mm_add_ps (second, _mm_mul_ps (_mm_loadu_ps (g2 + i), _mm_loadu_ps (b2 + i))));
#endif
                },
                [=] (int i)
                { wet[i] = ((0.0f + g0[i] * b0[i]) + g1[i] * b1[i]) + g2[i] * b2[i]; });
    }

    if (numSounding == 0)
        buffer.clear();

    // The mono values become the bands' display contributions.
    for (int k = 0; k < 3; ++k)
        multiplyBy (mono[k], gains[k], numSamples);

    float* sum = scratch[displayScratch];
    const float* low = mono[0];
    const float* mid = mono[1];
    const float* high = mono[2];
    forEachSample (
        numSamples,
        [=] (int i)
        {
#if defined(__SSE2__) || defined(_M_X64)
            const __m128 lowAndMid = _mm_add_ps (_mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (low + i)), _mm_loadu_ps (mid + i));
            _mm_storeu_ps (sum + i, _mm_add_ps (lowAndMid, _mm_loadu_ps (high + i)));
#endif
        },
        [=] (int i)
        { sum[i] = 0.0f + low[i] + mid[i] + high[i]; });
    feedDisplay (sum, low, mid, high, numSamples);
}

float BelroAudioProcessor::applyMixAndOutputGain (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // Steady smoothers hand out their target at every sample, so the factors are constants.
    if (! mixSmoothed.isSmoothing() && ! outputGainSmoothed.isSmoothing())
    {
        // The peak is taken as the samples are written, saving a pass over the block. Magnitudes
        // are never -0 and a NaN never enters a maximum, so the order of the comparisons does
        // not change it.
        const float m = mixSmoothed.getTargetValue();
        const float o = outputGainSmoothed.getTargetValue();
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* samples = buffer.getWritePointer (ch);
            const float* dry = delayedDrySamples (ch);
            int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
            const __m128 wetShare = _mm_set1_ps (m), dryShare = _mm_set1_ps (1.0f - m), gain = _mm_set1_ps (o);
            __m128 peaks[2] { _mm_setzero_ps(), _mm_setzero_ps() };
            auto mix = [&] (int at, __m128& into)
            {
                const __m128 mixed = _mm_add_ps (_mm_mul_ps (wetShare, _mm_loadu_ps (samples + at)), _mm_mul_ps (dryShare, _mm_loadu_ps (dry + at)));
                const __m128 out = _mm_mul_ps (mixed, gain);
                _mm_storeu_ps (samples + at, out);
                into = _mm_max_ps (magnitudes (out), into);
            };
            i = forEachGroupOfFour (numSamples, peaks, mix);
            peak = std::max (peak, largestLane (_mm_max_ps (peaks[0], peaks[1])));
#endif
            for (; i < numSamples; ++i)
            {
                samples[i] = (m * samples[i] + (1.0f - m) * dry[i]) * o;
                peak = std::max (peak, std::abs (samples[i]));
            }
        }
        return peak;
    }

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        float mixes[chunkSize];
        float outputGains[chunkSize];
        for (int i = 0; i < n; ++i)
        {
            mixes[i] = mixSmoothed.getNextValue();
            outputGains[i] = outputGainSmoothed.getNextValue();
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* samples = buffer.getWritePointer (ch, start);
            const float* dry = delayedDrySamples (ch) + start;
            for (int i = 0; i < n; ++i)
                samples[i] = (mixes[i] * samples[i] + (1.0f - mixes[i]) * dry[i]) * outputGains[i];
        }
    }
    return peakOf (buffer);
}

void BelroAudioProcessor::feedDisplay (const float* sum, const float* low, const float* mid, const float* high, int numSamples) noexcept
{
    belro::feedDisplay (waveHistory, analyzer, sum, low, mid, high, numSamples);
}

namespace
{
thread_local juce::AudioProcessor* createdOnThisThread = nullptr;
} // namespace

juce::AudioProcessor* belro::takeProcessorCreatedOnThisThread()
{
    return std::exchange (createdOnThisThread, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    createdOnThisThread = new BelroAudioProcessor();
    return createdOnThisThread;
}
