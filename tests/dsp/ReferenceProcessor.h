#pragma once

#include "dsp/FrequencyLimit.h"
#include "processor/ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace belro::test
{
/** The signal path written out plainly, sample by sample in the documented order, with the C
    library's elementary functions and JUCE's filters and delay lines. The optimised processor
    must agree with it; it reads the same parameters once per block. */
class ReferenceProcessor
{
public:
    explicit ReferenceProcessor (juce::AudioProcessorValueTreeState& parameters) : apvts (parameters) {}

    void prepare (double sampleRate, int numChannels, int blockSize)
    {
        fs = sampleRate;
        const juce::dsp::ProcessSpec spec { fs, (juce::uint32) blockSize, (juce::uint32) numChannels };
        const float lookahead = 0.005f * (float) fs;

        for (auto* filter : { &lowSplit, &highSplit, &lowAllpass })
            filter->prepare (spec);
        lowAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);

        const auto highestCorner = belro::highestSoundCorner (fs);
        airShelf.state = juce::dsp::IIR::Coefficients<float>::makeHighShelf (fs, juce::jmin (10000.0f, highestCorner), 1.1f, 1.0f);
        presenceShelf.state = juce::dsp::IIR::Coefficients<float>::makeHighShelf (fs, juce::jmin (4000.0f, highestCorner), 1.1f, 1.0f);
        airShelf.prepare (spec);
        presenceShelf.prepare (spec);

        compEnvelope.assign ((size_t) numChannels, 0.0f);
        compAttack = std::exp (-1.0f / (float) (fs * 0.002));
        compRelease = std::exp (-1.0f / (float) (fs * 0.14));

        for (auto* delay : { &lookaheadDelay, &dryDelay })
        {
            const int maximum = (int) std::ceil (lookahead) + 4;
            delay->prepare (spec);
            delay->setMaximumDelayInSamples (maximum);
            delay->setDelay (juce::jlimit (0.0f, (float) maximum, lookahead));
            delay->reset();
        }
        limiterEnvelope = 0.0f;
        limiterGain = 1.0f;

        for (auto& shaper : shapers)
            shaper.prepare (fs);

        for (auto* smoother : { &inputGain, &outputGain, &mix })
        {
            smoother->reset (fs, 0.01);
            smoother->setCurrentAndTargetValue (smoother->getTargetValue());
        }
        updateParameters();
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals;
        updateParameters();
        // Bypass returns the input untouched and undelayed, and leaves filters, envelopes, delays
        // and ramps where they stood.
        if (bypassed)
            return;

        const int numChannels = buffer.getNumChannels();
        const int numSamples = buffer.getNumSamples();

        for (int i = 0; i < numSamples; ++i)
        {
            // getNextValue advances the ramp, so it is called once per sample and shared by the
            // channels.
            const float g = inputGain.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.getWritePointer (ch)[i] *= g;
        }

        // The dry copy is taken after the input gain, so that gain still applies when mix is 0.
        juce::AudioBuffer<float> dry;
        dry.makeCopyOf (buffer);

        if (multiBand)
            shapeBands (buffer);
        else
            shapeWhole (buffer);

        if (! shelvesBypassed)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            presenceShelf.process (juce::dsp::ProcessContextReplacing<float> (block));
            airShelf.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        // The compressor's envelopes stand still while the stage is skipped.
        if (nyc > 0.0001f)
            compress (buffer);

        // A running maximum that prepare does not clear; the test scales its tolerance by it.
        for (int ch = 0; ch < numChannels; ++ch)
            largestLevelBeforeOutputStage = std::max (largestLevelBeforeOutputStage, buffer.getMagnitude (ch, 0, numSamples));

        // Both branches send the audio through lookaheadDelay, so the wet delay is the same in
        // either mode.
        if (softClip == 0)
            limit (buffer);
        else
            clip (buffer);

        for (int i = 0; i < numSamples; ++i)
        {
            const float m = mix.getNextValue();
            const float o = outputGain.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // Pushed even when mix is 1, so the delay line already holds the right history
                // when mix is lowered.
                dryDelay.pushSample (ch, dry.getSample (ch, i));
                const float d = dryDelay.popSample (ch);
                const float wet = buffer.getSample (ch, i);
                buffer.setSample (ch, i, (m * wet + (1.0f - m) * d) * o);
            }
        }
    }

    /** The largest magnitude that reached the limiter or clipper so far: the shaper (+20 dB), the
        shelves and the compressor can take the signal well above full scale before it. */
    float largestLevelBeforeOutputStage = 0.0f;

private:
    // One-pole envelope follower with separate rise and fall times. Each step leaves the
    // coefficient's share of the gap to the input: from 0 towards 1 with a coefficient of 0.9, the
    // envelope moves to 0.1.
    struct Follower
    {
        float attack = 0.0f, release = 0.0f, envelope = 0.0f;

        void prepare (double sampleRate, float attackMs, float releaseMs)
        {
            // The time constant in samples: 0.1 ms at 48 kHz is 4.8 samples, giving about 0.81.
            attack = std::exp (-1.0f / (float) ((double) attackMs * 0.001 * sampleRate));
            release = std::exp (-1.0f / (float) ((double) releaseMs * 0.001 * sampleRate));
            envelope = 0.0f;
        }

        float step (float x)
        {
            const float coefficient = x > envelope ? attack : release;
            envelope = (envelope - x) * coefficient + x;
            return envelope;
        }
    };

    // Turns a mono detector signal into a gain by comparing pairs of followers. It does not touch
    // the audio; the caller multiplies the returned gain in.
    struct Shaper
    {
        float transientAmount = 0.0f, lengthAmount = 0.0f;
        Follower transientFast, transientSlow, sustainShort, sustainLong;
        juce::SmoothedValue<float> gain;

        void prepare (double sampleRate)
        {
            // This pair differs in attack (0.1 against 75 ms), so the fast one leads at an onset.
            // The sustain pair rises alike but falls in 60 against 450 ms, so the long one stays
            // higher during a decay.
            transientFast.prepare (sampleRate, 0.1f, 110.0f);
            transientSlow.prepare (sampleRate, 75.0f, 13.0f);
            sustainShort.prepare (sampleRate, 0.1f, 60.0f);
            sustainLong.prepare (sampleRate, 0.1f, 450.0f);
            // 0.1 ms, rounded down to 4 steps at 48 kHz. As a new target restarts the ramp, a
            // steadily changing one is approached by a quarter of the gap per sample.
            gain.reset ((int) std::floor (sampleRate * 0.0001));
            gain.setCurrentAndTargetValue (1.0f);
        }

        float processSample (float input)
        {
            const float x = std::abs (input);
            const float a = transientFast.step (x);
            const float b = transientSlow.step (x);
            const float c = sustainShort.step (x);
            const float d = sustainLong.step (x);
            // The 1e-7 offsets keep the ratio finite: in silence it is 1, thus 0 dB and a gain of
            // 1.
            const float transientDb = 20.0f * (float) std::log10 ((double) ((a + 1e-7f) / (b + 1e-7f)));
            const float sustainDb = 20.0f * (float) std::log10 ((double) ((d + 1e-7f) / (c + 1e-7f)));
            // Negative level differences are cut to zero, so each amount acts only in its own
            // phase of the sound; a negative amount turns it down. A 10 dB onset with amount 1.0
            // gives 7.45 dB, a gain of about 2.36. The limit of 20 dB either way keeps the gain
            // between 0.1 and 10.
            float gainDb = std::max (sustainDb, 0.0f) * lengthAmount * 0.85f + std::max (transientDb, 0.0f) * transientAmount * 0.745f;
            gainDb = juce::jlimit (-20.0f, 20.0f, gainDb);
            gain.setTargetValue ((float) std::pow (10.0, (double) (gainDb * 0.05f)));
            return gain.getNextValue();
        }
    };

    // The ID must exist in the tree: an unknown one yields a null pointer, which is dereferenced
    // here.
    float read (const char* id) const { return apvts.getRawParameterValue (id)->load(); }

    // Decibels to linear gain, with -100 dB and below becoming exactly zero; -6 dB gives about
    // 0.5.
    static float toGain (float db) { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }

    void updateParameters()
    {
        multiBand = read ("bandMode") < 0.5f;
        bypassed = read ("bypass") < 0.5f;
        softClip = read ("clipMode") > 0.5f ? 1 : 0;
        const float xoverLow = read ("xoverLow");
        const float xoverHigh = read ("xoverHigh");
        const float air = read ("air");
        const float presence = read ("presence");
        nyc = read ("nyc");
        const float thresholdDb = read ("threshold");

        anySolo = false;
        for (int k = 0; k < 3; ++k)
        {
            const auto digit = juce::String (k + 1);
            shapers[k].transientAmount = read (("transBand" + digit).toRawUTF8());
            shapers[k].lengthAmount = read (("lenBand" + digit).toRawUTF8());
            solo[k] = read (("soloBand" + digit).toRawUTF8()) > 0.5f;
            mute[k] = read (("muteBand" + digit).toRawUTF8()) > 0.5f;
            anySolo = anySolo || solo[k];
        }
        shapers[3].transientAmount = read ("transSingle");
        shapers[3].lengthAmount = read ("lenSingle");

        // Every corner is taken as it is, except where it would break its filter, at and just below Nyquist.
        const auto maxCutoff = belro::highestSoundCorner (fs);
        lowSplit.setCutoffFrequency (juce::jmin (xoverLow, maxCutoff));
        const float fHigh = juce::jmin (juce::jmax (1.5f * xoverLow, xoverHigh), maxCutoff);
        highSplit.setCutoffFrequency (fHigh);
        lowAllpass.setCutoffFrequency (fHigh);

        shelvesBypassed = air <= 0.0001f && presence <= 0.0001f;
        if (! shelvesBypassed)
        {
            *airShelf.state = juce::dsp::IIR::Coefficients<float> (
                juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (fs, juce::jmin (10000.0f, maxCutoff), 1.1f, toGain (air * 0.1204f)));
            *presenceShelf.state = juce::dsp::IIR::Coefficients<float> (
                juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (fs, juce::jmin (4000.0f, maxCutoff), 1.1f, toGain (presence * 0.1204f)));
        }

        thresholdGain = toGain (thresholdDb);
        limiterThreshold = std::max (thresholdGain, 0.000001f);

        inputGain.setTargetValue (toGain (read ("inputGain")));
        outputGain.setTargetValue (toGain (read ("outputGain")));
        mix.setTargetValue (read ("mix"));
    }

    // The detector hears the mean of the channels and one gain goes to all of them, so their
    // balance is unchanged.
    void shapeWhole (juce::AudioBuffer<float>& buffer)
    {
        const int numChannels = buffer.getNumChannels();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float mono = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                mono += buffer.getSample (ch, i);
            mono /= (float) numChannels;
            const float g = shapers[3].processSample (mono);
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, buffer.getSample (ch, i) * g);
        }
    }

    // Splits each sample into three bands, shapes each with its own detector and sums them. The
    // local arrays hold two channels, so the buffer must not have more.
    void shapeBands (juce::AudioBuffer<float>& buffer)
    {
        const int numChannels = buffer.getNumChannels();
        float gate[3];
        // Mute wins over solo, and once any band is soloed the others close. Solo on 1 and 3 with
        // mute on 3 gives gates 1, 0, 0.
        for (int k = 0; k < 3; ++k)
            gate[k] = mute[k] || (anySolo && ! solo[k]) ? 0.0f : 1.0f;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float band[3][2] {};
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float lowPart, upperPart, midPart, highPart;
                lowSplit.processSample (ch, buffer.getSample (ch, i), lowPart, upperPart);
                highSplit.processSample (ch, upperPart, midPart, highPart);
                // The mid and high parts have been through the second crossover and carry its
                // phase shift. The allpass gives the low part the same shift; without it the bands
                // would partly cancel when summed.
                band[0][ch] = lowAllpass.processSample (ch, lowPart);
                band[1][ch] = midPart;
                band[2][ch] = highPart;
            }

            float wet[2] {};
            for (int k = 0; k < 3; ++k)
            {
                // A closed band skips its shaper, whose followers then hold their values, but the
                // crossover filters above keep running for all bands.
                if (gate[k] == 0.0f)
                    continue;
                float mono = 0.0f;
                for (int ch = 0; ch < numChannels; ++ch)
                    mono += band[k][ch];
                mono /= (float) numChannels;
                const float g = shapers[k].processSample (mono) * gate[k];
                for (int ch = 0; ch < numChannels; ++ch)
                    wet[ch] += g * band[k][ch];
            }

            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, wet[ch]);
        }
    }

    // Adds a heavily compressed copy to the signal, scaled by nyc. Each channel has its own
    // envelope of the squared signal, so the channels are reduced independently.
    void compress (juce::AudioBuffer<float>& buffer)
    {
        const float threshold = 0.01f;
        const float makeup = std::pow (10.0f, 1.725f);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float e = compEnvelope[(size_t) ch];
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float s = buffer.getSample (ch, i);
                const float p = s * s;
                const float coefficient = p > e ? compAttack : compRelease;
                e = (e - p) * coefficient + p;
                const float rms = std::sqrt (std::max (e, 0.0f));
                // The exponent -5/6 is a 6:1 ratio above 0.01 (-40 dB). An rms of 0.1 gives a
                // reduction of 0.147; times the makeup of about 53 that is 7.8, so nyc at 0.3 adds
                // 2.3 times the sample to itself.
                const float reduction = rms > threshold ? std::pow (rms / threshold, -0.8333333f) : 1.0f;
                buffer.setSample (ch, i, s + reduction * makeup * s * nyc);
            }
            compEnvelope[(size_t) ch] = e;
        }
    }

    // The gain is worked out from the undelayed signal and applied to the delayed one, so it
    // starts to fall 5 ms before the peak is heard. The loudest channel sets the gain for all.
    void limit (juce::AudioBuffer<float>& buffer)
    {
        // The loop overwrites the buffer with delayed samples, so the detector needs a copy of the
        // original.
        juce::AudioBuffer<float> sidechain;
        sidechain.makeCopyOf (buffer);
        const int numChannels = buffer.getNumChannels();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                lookaheadDelay.pushSample (ch, buffer.getSample (ch, i));
                buffer.setSample (ch, i, lookaheadDelay.popSample (ch));
                peak = std::max (peak, std::abs (sidechain.getSample (ch, i)));
            }

            // Uses the envelope left by the previous sample; the floor keeps the logarithm finite
            // while that envelope is zero.
            const float ratio = std::max (0.000000000001f, limiterEnvelope / limiterThreshold);
            const float over = std::max (std::max (20.0f * std::log10 (ratio), -120.0f), 0.0f);
            // Release shortens as the overshoot grows: about 57.8 ms at or below the threshold,
            // 3.1 ms at 6 dB over.
            const float releaseMs = std::min (6.7f / std::max (0.12f, over) + 2.0f, 60.0f);
            const float coefficient = std::exp (-1.0f / (float) ((double) releaseMs * 0.001 * fs));
            // Jumps to a higher peak at once and otherwise decays.
            limiterEnvelope = std::max (coefficient * limiterEnvelope, peak);
            const float target = limiterEnvelope > limiterThreshold ? limiterThreshold / limiterEnvelope : 1.0f;
            // The gain drops to a lower target at once and recovers gradually. With a threshold of
            // 0.5 and an envelope of 1.0 the target is 0.5.
            limiterGain = limiterGain > target ? target : (limiterGain - target) * coefficient + target;

            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, buffer.getSample (ch, i) * limiterGain);
        }
    }

    // Linear up to 60 % of the threshold, then a tanh curve that nears the threshold without a
    // corner at the knee. With a threshold of 1.0, an input of 1.0 comes out at about 0.905.
    void clip (juce::AudioBuffer<float>& buffer)
    {
        const float knee = 0.6f * thresholdGain;
        const float range = 0.4f * thresholdGain;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The clipper needs no lookahead, but the delay keeps it in step with dryDelay.
                lookaheadDelay.pushSample (ch, buffer.getSample (ch, i));
                const float y = lookaheadDelay.popSample (ch);
                const float magnitude = std::abs (y);
                buffer.setSample (ch, i, magnitude > knee ? std::copysign (knee + range * std::tanh ((magnitude - knee) / range), y) : y);
            }
    }

    using Shelf = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    using Delay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;

    // Held by reference, so the tree must outlive this object.
    juce::AudioProcessorValueTreeState& apvts;
    double fs = 44100.0;
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAllpass;
    // Entries 0 to 2 serve the bands; entry 3 serves the single-band path.
    Shaper shapers[4];
    Shelf airShelf, presenceShelf;
    std::vector<float> compEnvelope;
    float compAttack = 0.0f, compRelease = 0.0f;
    Delay lookaheadDelay { 512 }, dryDelay { 512 };
    float limiterEnvelope = 0.0f, limiterGain = 1.0f, limiterThreshold = 1.0f, thresholdGain = 1.0f;
    juce::SmoothedValue<float> inputGain, outputGain, mix;
    bool multiBand = false, bypassed = false, anySolo = false, shelvesBypassed = true;
    bool solo[3] {}, mute[3] {};
    int softClip = 1;
    float nyc = 0.0f;
};
} // namespace belro::test
