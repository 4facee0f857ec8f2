#include "BelroAudioProcessor.h"

#include "../common/FlushedDenormals.h"
#include "../gui/BelroAudioProcessorEditor.h"
#include "ParameterLayout.h"
#include "StateChunk.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace
{
// A meter's level stands alone: nothing else is published through it, so the store needs no
// ordering, and an ordered one (a locked exchange on x86) would wait for every store of the block.
void storePeak (std::atomic<float>& peak, float value) noexcept
{
    peak.store (value, std::memory_order_relaxed);
}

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
    const juce::ScopedLock lock (stateLock);
    belro::saveState (apvts, destData);
}

void BelroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateLock);
    belro::loadState (apvts, data, sizeInBytes);
}

int BelroAudioProcessor::getInterfaceSize (int fallback) const
{
    const juce::ScopedLock lock (stateLock);
    return (int) apvts.state.getProperty ("guiScale", fallback);
}

void BelroAudioProcessor::setInterfaceSize (int index)
{
    const juce::ScopedLock lock (stateLock);
    apvts.state.setProperty ("guiScale", index, nullptr);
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
    engine.prepare ({ sampleRate, getTotalNumOutputChannels(), samplesPerBlock });
    waveHistory.prepare (sampleRate);
    analyzer.prepare (sampleRate);

    forgetCoefficientInputs();
    updateParameters();
    updateLatency();
}

void BelroAudioProcessor::releaseResources()
{
    engine.resetDsp();
}

void BelroAudioProcessor::forgetCoefficientInputs() noexcept
{
    readingApplied = false;
    engine.forgetCoefficientInputs();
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
    // Every stage setting is a function of the values alone (and of the sample rate, whose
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

    belro::BlockParameters p;
    for (int k = 0; k < 3; ++k)
    {
        p.transBand[k] = s.transBand[k];
        p.lenBand[k] = s.lenBand[k];
        p.bandGates[k] = s.bandGate (k);
    }
    p.transSingle = s.transSingle;
    p.lenSingle = s.lenSingle;
    p.xoverLow = s.xoverLow;
    p.xoverHigh = s.xoverHigh;
    p.air = s.air;
    p.presence = s.presence;
    p.nyc = s.nyc;
    p.thresholdDb = v.threshold;
    p.inputGainDb = v.inputGain;
    p.outputGainDb = v.outputGain;
    p.mix = v.mix;
    p.multiBand = v.bandMode < 0.5f;
    p.bypassed = s.bypassed;
    p.softClip = s.softClip;
    engine.setParameters (p);
}

void BelroAudioProcessor::updateLatency()
{
    const int wanted = snapshot.bypassed ? 0 : engine.getLookaheadLatency();
    if (wanted != getLatencySamples())
        setLatencySamples (wanted);
}

void BelroAudioProcessor::beginBlock (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    updateParameters();
    updateLatency();
}

void BelroAudioProcessor::publishPeaks() noexcept
{
    const auto& peaks = engine.getPeaks();
    storePeak (inputPeak, peaks.input);
    storePeak (outputPeak, peaks.output);
}

void BelroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    belro::ScopedFlushedDenormals flushedDenormals;
    if (! engine.isPrepared())
    {
        buffer.clear();
        return;
    }

    beginBlock (buffer);
    engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), displayTargets);
    publishPeaks();
}

void BelroAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    belro::ScopedFlushedDenormals flushedDenormals;
    if (! engine.isPrepared())
    {
        buffer.clear();
        return;
    }

    beginBlock (buffer);
    engine.processBypassed (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    publishPeaks();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BelroAudioProcessor();
}
