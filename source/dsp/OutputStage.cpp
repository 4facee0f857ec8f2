#include "OutputStage.h"

#include "../processor/ParameterSnapshot.h"

#include <cmath>

namespace belro
{
namespace
{
constexpr float shelfQ = 1.1f;
constexpr float airFrequency = 10000.0f;
constexpr float presenceFrequency = 4000.0f;
constexpr float shelfDbPerUnit = 0.1204f;

// Writes new shelf coefficients into the shared object in place: no allocation on the audio thread.
void assignHighShelf (juce::dsp::IIR::Coefficients<float>& target, double sampleRate, float frequency, float gain) noexcept
{
    const auto c = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (sampleRate, frequency, shelfQ, gain);
    auto* raw = target.getRawCoefficients();
    const float a0 = c[3];
    raw[0] = c[0] / a0;
    raw[1] = c[1] / a0;
    raw[2] = c[2] / a0;
    raw[3] = c[4] / a0;
    raw[4] = c[5] / a0;
}

void processShelf (ToneShelves::Shelf& shelf, juce::AudioBuffer<float>& buffer) noexcept
{
    juce::dsp::AudioBlock<float> block (buffer);
    shelf.process (juce::dsp::ProcessContextReplacing<float> (block));
}

float coefficientForTime (double sampleRate, double seconds) noexcept
{
    return std::exp (-1.0f / (float) (seconds * sampleRate));
}
} // namespace

void ToneShelves::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    airShelf.state = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, airFrequency, shelfQ, 1.0f);
    presenceShelf.state = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, presenceFrequency, shelfQ, 1.0f);
    airShelf.prepare (spec);
    presenceShelf.prepare (spec);
    update (0.0f, 0.0f);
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
    assignHighShelf (*airShelf.state, sampleRate, airFrequency, dbToGain (air * shelfDbPerUnit));
    assignHighShelf (*presenceShelf.state, sampleRate, presenceFrequency, dbToGain (presence * shelfDbPerUnit));
}

void ToneShelves::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (bypassed)
        return;

    processShelf (presenceShelf, buffer);
    processShelf (airShelf, buffer);
}

void ParallelCompressor::prepare (double newSampleRate, int numChannels, int maxBlockSize)
{
    sampleRate = newSampleRate;
    workBuffer.setSize (numChannels, maxBlockSize, false, false, true);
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
    fitToBlock (workBuffer, buffer.getNumChannels(), numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        workBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
        auto* s = workBuffer.getWritePointer (ch);
        float e = envelope[(size_t) ch];

        for (int i = 0; i < numSamples; ++i)
        {
            const float p = s[i] * s[i];
            const float coefficient = p > e ? attackCoeff : releaseCoeff;
            e = (e - p) * coefficient + p;
            const float rms = std::sqrt (std::max (e, 0.0f));
            const float reduction = rms > threshold ? std::pow (rms / threshold, -0.8333333f) : 1.0f;
            s[i] = reduction * makeup * s[i];
        }

        envelope[(size_t) ch] = e;
        buffer.addFrom (ch, 0, workBuffer, ch, 0, numSamples, amount);
    }
}

void OutputStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lookaheadSamples = lookaheadFor (sampleRate);
    lookahead.prepare (spec);
    lookahead.setMaximumDelayInSamples ((int) std::ceil (lookaheadSamples) + 4);
    lookahead.setDelay (lookaheadSamples);
    sidechain.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, true);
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
    fitToBlock (sidechain, numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        sidechain.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            lookahead.pushSample (ch, buffer.getSample (ch, i));
            buffer.setSample (ch, i, lookahead.popSample (ch));
        }

    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, std::abs (sidechain.getSample (ch, i)));

        const float ratio = std::max (1.0e-12f, envelope / threshold);
        const float over = std::max (std::max (20.0f * std::log10 (ratio), -120.0f), 0.0f);
        const float releaseMs = std::min (6.7f / std::max (0.12f, over) + 2.0f, 60.0f);
        const float coefficient = std::exp (-1.0f / (float) ((double) releaseMs * 0.001 * sampleRate));

        envelope = std::max (coefficient * envelope, peak);
        const float target = envelope > threshold ? threshold / envelope : 1.0f;
        gain = gain > target ? target : (gain - target) * coefficient + target;

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, buffer.getSample (ch, i) * gain);
    }
}

void OutputStage::processSoftClipper (juce::AudioBuffer<float>& buffer) noexcept
{
    const float knee = 0.6f * thresholdGain;
    const float range = 0.4f * thresholdGain;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            lookahead.pushSample (ch, samples[i]);
            const float y = lookahead.popSample (ch);
            const float magnitude = std::abs (y);
            samples[i] = magnitude > knee ? std::copysign (knee + range * std::tanh ((magnitude - knee) / range), y) : y;
        }
    }
}
} // namespace belro
