#include "BlockEngine.h"

#include "../common/Decibels.h"
#include "BlockSteps.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace belro
{
namespace
{
    constexpr double gainRampSeconds = 0.01;

    // The dry/wet mix runs over short chunks held on the stack, whatever the block size.
    constexpr int chunkSize = 64;

    void prepareDelay (SampleDelay& delay, int numChannels, float lookahead)
    {
        delay.prepare (numChannels, maximumLookaheadDelay (lookahead));
        delay.setDelay (lookahead);
        delay.reset();
    }
} // namespace

void BlockEngine::prepare (const EngineLayout& layout)
{
    sampleRate = layout.sampleRate;
    highestCorner = highestSoundCorner (sampleRate);
    const auto channels = (juce::uint32) juce::jlimit (1, maxChannels, layout.numChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, layout.maximumBlockSize), channels };
    const float lookahead = lookaheadFor (sampleRate);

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

    preparedChannels = (int) channels;
    stagesHeldStill = false;
    prepared = true;
    forgetCoefficientInputs();
}

void BlockEngine::resetDsp() noexcept
{
    resetRecursiveState();
    outputStage.lookahead.reset();
    dryDelay.reset();
    hostBypassDelay.reset();
}

void BlockEngine::resetRecursiveState() noexcept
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

void BlockEngine::CoefficientInputs::forget() noexcept
{
    lowCutoff = highCutoff = std::numeric_limits<float>::quiet_NaN();
    air = presence = std::numeric_limits<float>::quiet_NaN();
    thresholdDb = inputGainDb = outputGainDb = std::numeric_limits<float>::quiet_NaN();
}

void BlockEngine::forgetCoefficientInputs() noexcept
{
    coefficientInputs.forget();
    tone.forgetCoefficientInputs();
}

void BlockEngine::setParameters (const BlockParameters& p) noexcept
{
    parameters = p;

    // Each coefficient set is a pure function of the values compared here (and of the sample
    // rate, whose change forgets them all), so skipping an unchanged one changes no bit.
    auto& c = coefficientInputs;
    const float fLow = juce::jmin (p.xoverLow, highestCorner);
    const float fHigh = juce::jmin (juce::jmax (1.5f * p.xoverLow, p.xoverHigh), highestCorner);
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

    if (p.air != c.air || p.presence != c.presence)
    {
        tone.update (p.air, p.presence);
        c.air = p.air;
        c.presence = p.presence;
    }

    if (p.thresholdDb != c.thresholdDb)
    {
        c.thresholdDb = p.thresholdDb;
        c.thresholdGain = dbToGain (p.thresholdDb);
    }
    outputStage.mode = p.softClip;
    outputStage.thresholdGain = c.thresholdGain;
    outputStage.threshold = juce::jmax (c.thresholdGain, 0.000001f);

    for (int k = 0; k < 3; ++k)
    {
        bandShapers[k].transientAmount = p.transBand[k];
        bandShapers[k].lengthAmount = p.lenBand[k];
    }
    singleShaper.transientAmount = p.transSingle;
    singleShaper.lengthAmount = p.lenSingle;

    if (p.inputGainDb != c.inputGainDb)
    {
        c.inputGainDb = p.inputGainDb;
        c.inputGain = dbToGain (p.inputGainDb);
    }
    if (p.outputGainDb != c.outputGainDb)
    {
        c.outputGainDb = p.outputGainDb;
        c.outputGain = dbToGain (p.outputGainDb);
    }
    inputGainSmoothed.setTargetValue (c.inputGain);
    outputGainSmoothed.setTargetValue (c.outputGain);
    mixSmoothed.setTargetValue (p.mix);
}

BlockEngine::Block BlockEngine::takeChannels (float* const* channels, int numChannels, int numSamples, bool keptAsTheyAre) noexcept
{
    // The one place where the channel count is checked: every stage and delay line holds state
    // for the prepared channels only.
    const int taken = juce::jmin (numChannels, preparedChannels);
    if (! keptAsTheyAre)
        for (int ch = taken; ch < numChannels; ++ch)
            std::fill (channels[ch], channels[ch] + numSamples, 0.0f);
    return { channels, taken, numSamples };
}

void BlockEngine::process (float* const* channels, int numChannels, int numSamples, const DisplayTargets& display)
{
    const Block block = takeChannels (channels, numChannels, numSamples, parameters.bypassed);
    if (parameters.bypassed)
    {
        peaks.input = steps::peakOf (block.channels, block.numChannels, numSamples);
        feedHostBypassDelay (block);
        keepDelayLinesFed (block);
        peaks.output = peaks.input;
        return;
    }

    if (stagesHeldStill)
    {
        resetRecursiveState();
        stagesHeldStill = false;
    }

    fitScratchBuffers (block.numChannels, numSamples);
    const bool multiBand = parameters.multiBand;
    // In single-band mode the input pass can make the shaper's detector signal as it goes.
    const bool monoTaken = takeInput (block, multiBand ? nullptr : shapingScratch.getWritePointer (monoScratch));

    // In single-band mode the shelves run in the shaper's loop.
    const bool shelvesInShaper = ! multiBand && ! tone.bypassed && block.numChannels >= 1;
    float* lookaheadSlots[maxChannels];
    const float* delayedWet[maxChannels];
    const bool intoLookahead = ! multiBand && wetGoesStraightIntoLookahead (block, shelvesInShaper, lookaheadSlots, delayedWet);
    if (multiBand)
        processMultiBand (block, display);
    else
        processSingleBand (block, shelvesInShaper, intoLookahead ? lookaheadSlots : nullptr, monoTaken, display);

    if (intoLookahead)
    {
        // One or two channels: takeChannels takes no more.
        outputStage.lookahead.advance (0, numSamples);
        if (block.numChannels == 2)
            outputStage.lookahead.advance (1, numSamples);
        outputStage.processSoftClipperDelayed (block.channels, block.numChannels, numSamples, delayedWet);
    }
    else
    {
        processOutputStages (tone, parallelComp, outputStage, block.channels, block.numChannels, numSamples, parameters.nyc, shelvesInShaper);
    }
    peaks.output = applyMixAndOutputGain (block);
}

void BlockEngine::processBypassed (float* const* channels, int numChannels, int numSamples) noexcept
{
    const Block block = takeChannels (channels, numChannels, numSamples, true);
    peaks.input = steps::peakOf (block.channels, block.numChannels, numSamples);
    keepDelayLinesFed (block);

    // While the own bypass is on, the reported latency is already 0.
    if (parameters.bypassed)
        feedHostBypassDelay (block);
    else
        for (int ch = 0; ch < block.numChannels; ++ch)
            hostBypassDelay.process (ch, block.channels[ch], numSamples);

    peaks.output = steps::peakOf (block.channels, block.numChannels, numSamples);
}

void BlockEngine::keepDelayLinesFed (Block block) noexcept
{
    const int numSamples = block.numSamples;
    for (int ch = 0; ch < block.numChannels; ++ch)
    {
        dryDelay.push (ch, block.channels[ch], numSamples);
        outputStage.lookahead.push (ch, block.channels[ch], numSamples);
    }
    stagesHeldStill = true;
}

void BlockEngine::feedHostBypassDelay (Block block) noexcept
{
    for (int ch = 0; ch < block.numChannels; ++ch)
        hostBypassDelay.push (ch, block.channels[ch], block.numSamples);
}

void BlockEngine::fitScratchBuffers (int numChannels, int numSamples)
{
    fitToBlock (dryBuffer, numChannels, numSamples);
    fitToBlock (shapingScratch, numShapingScratch, numSamples);
}

bool BlockEngine::takeInput (Block block, float* mono) noexcept
{
    const int numChannels = block.numChannels;
    const int numSamples = block.numSamples;
    float* hostSlots[maxChannels];
    float* drySlots[maxChannels];
    bool inPlace = ! inputGainSmoothed.isSmoothing();
    for (int ch = 0; ch < numChannels && inPlace; ++ch)
    {
        hostSlots[ch] = hostBypassDelay.slotsInRing (ch, numSamples);
        drySlots[ch] = dryDelay.slotsInRing (ch, numSamples, &delayedDry[ch]);
        inPlace = hostSlots[ch] != nullptr && drySlots[ch] != nullptr;
    }

    if (! inPlace)
    {
        peaks.input = steps::peakOf (block.channels, numChannels, numSamples);
        feedHostBypassDelay (block);
        applyInputGain (block);
        delayDry (block);
        return false;
    }

    const float gain = inputGainSmoothed.getTargetValue();
    const bool monoTaken = mono != nullptr && numChannels == 2;
    float peak = 0.0f;
    if (monoTaken)
    {
        float* const* samples = block.channels;
        peak = gain != 1.0f ? steps::takeStereoInput<true> (samples, hostSlots, drySlots, mono, gain, numSamples)
                            : steps::takeStereoInput<false> (samples, hostSlots, drySlots, mono, gain, numSamples);
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* samples = block.channels[ch];
            const float channelPeak = gain != 1.0f ? steps::takeInputChannel<true> (samples, hostSlots[ch], drySlots[ch], gain, numSamples)
                                                   : steps::takeInputChannel<false> (samples, hostSlots[ch], drySlots[ch], gain, numSamples);
            peak = std::max (peak, channelPeak);
        }
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        hostBypassDelay.advance (ch, numSamples);
        dryDelay.advance (ch, numSamples);
    }
    peaks.input = peak;
    return monoTaken;
}

void BlockEngine::applyInputGain (Block block) noexcept
{
    const int numChannels = block.numChannels;
    const int numSamples = block.numSamples;

    if (! inputGainSmoothed.isSmoothing())
    {
        // A steady gain of exactly 1 would leave every sample as it is.
        const float g = inputGainSmoothed.getTargetValue();
        if (g != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                steps::multiplyBy (block.channels[ch], g, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = inputGainSmoothed.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            block.channels[ch][i] *= g;
    }
}

void BlockEngine::delayDry (Block block) noexcept
{
    const int numSamples = block.numSamples;
    for (int ch = 0; ch < block.numChannels; ++ch)
    {
        // Usually the mix reads the delayed samples straight from the delay line, with no copy of
        // the block in between.
        const float* samples = block.channels[ch];
        const float* delayed = dryDelay.delayInRing (ch, samples, numSamples);
        if (delayed == nullptr)
        {
            // What makeCopyOf leaves, without a library call per channel; the scratch buffers
            // already have the block's size.
            float* copy = dryBuffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                copy[i] = samples[i];
            dryDelay.process (ch, copy, numSamples);
            delayed = copy;
        }

        delayedDry[ch] = delayed;
    }
}

const float* BlockEngine::delayedDrySamples (int channel) const noexcept
{
    return delayedDry[channel];
}

void BlockEngine::processSingleBand (Block block, bool withShelves, float* const* destinations, bool monoTaken, const DisplayTargets& display) noexcept
{
    const int numChannels = block.numChannels;
    const int numSamples = block.numSamples;
    if (numChannels == 0)
        return;

    float* mono = shapingScratch.getWritePointer (monoScratch);
    float* gains = shapingScratch.getWritePointer (gainScratch);
    if (! monoTaken)
        steps::averageOfChannels (mono, block.channels, numChannels, numSamples);

    // The whole block at once, so the shaper can overlap its recursions across chunks, and the
    // gains applied in its loop, so the shelves' recursion overlaps them too.
    const bool unity = singleShaper.processAndApply (mono, gains, numSamples, block.channels, numChannels, withShelves ? &tone : nullptr, destinations);

    // The detector signal comes out of arithmetic, so it holds no signalling NaN: gains of exactly
    // 1 would leave it as it is.
    if (! unity)
        steps::multiplyBy (mono, gains, numSamples);

    feedDisplayWithSilentBands (display.history, display.analyzer, mono, numSamples);
}

bool BlockEngine::wetGoesStraightIntoLookahead (Block block, bool shelvesInShaper, float** slots, const float** delayed) noexcept
{
    // With the soft clipper and no stage between the shaper and it, the shaper can write the block
    // straight into the lookahead delay: the block is not copied through the ring once more, and
    // the clipper's reading of older samples does not wait for the shaper's last recursion.
    const int numChannels = block.numChannels;
    if (outputStage.mode != 1 || ParallelCompressor::isOnAt (parameters.nyc) || ! (shelvesInShaper || tone.bypassed)
        || numChannels < 1)
        return false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        slots[ch] = outputStage.lookahead.slotsInRing (ch, block.numSamples, &delayed[ch]);
        if (slots[ch] == nullptr)
            return false;
    }
    return true;
}

void BlockEngine::processMultiBand (Block block, const DisplayTargets& display) noexcept
{
    const int numChannels = block.numChannels;
    const int numSamples = block.numSamples;
    if (numChannels == 0)
        return;

    const float* gates = parameters.bandGates;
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
    const float* input[2] { block.channels[0], block.channels[numChannels - 1] };
    float* lows[2] { band[0][0], band[0][1] };
    float* mids[2] { band[1][0], band[1][1] };
    float* highs[2] { band[2][0], band[2][1] };
    CrossoverFilter::splitThreeBands (lowSplit, highSplit, lowAllpass, input, numChannels, numSamples, lows, mids, highs);

    // A band switched off by its gate is skipped: its shaper stands still and it adds nothing.
    TransientShaper* shapers[3];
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
        steps::averageOfChannels (mono[k], channels, numChannels, numSamples);

        shapers[numActive] = &bandShapers[k];
        detectors[numActive] = mono[k];
        bandGains[numActive] = gains[k];
        ++numActive;
    }

    if (numActive > 0)
        TransientShaper::processTogether (shapers, detectors, bandGains, numActive, numSamples);

    // The shaped bands are summed straight into the block, whose input the split has already
    // taken, in one pass per channel. With every band off the block is silent.
    int active[3];
    int numSounding = 0;
    for (int k = 0; k < 3; ++k)
    {
        if (gates[k] == 0.0f)
            continue;

        // A gate of 1 would leave every gain as it is.
        if (gates[k] != 1.0f)
            steps::multiplyBy (gains[k], gates[k], numSamples);
        active[numSounding++] = k;
    }

    for (int ch = 0; ch < numChannels && numSounding > 0; ++ch)
    {
        const float* soundingGains[3];
        const float* soundingBands[3];
        for (int j = 0; j < numSounding; ++j)
        {
            soundingGains[j] = gains[active[j]];
            soundingBands[j] = band[active[j]][ch];
        }
        steps::sumShapedBands (block.channels[ch], soundingGains, soundingBands, numSounding, numSamples);
    }

    if (numSounding == 0)
        for (int ch = 0; ch < block.numChannels; ++ch)
            std::fill (block.channels[ch], block.channels[ch] + numSamples, 0.0f);

    // The mono values become the bands' display contributions.
    for (int k = 0; k < 3; ++k)
        steps::multiplyBy (mono[k], gains[k], numSamples);

    float* sum = scratch[displayScratch];
    steps::sumOfThree (sum, mono[0], mono[1], mono[2], numSamples);

    feedDisplay (display.history, display.analyzer, sum, mono[0], mono[1], mono[2], numSamples);
}

float BlockEngine::applyMixAndOutputGain (Block block) noexcept
{
    const int numChannels = block.numChannels;
    const int numSamples = block.numSamples;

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
            float* samples = block.channels[ch];
            const float* dry = delayedDrySamples (ch);
            int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
            const __m128 wetShare = _mm_set1_ps (m), dryShare = _mm_set1_ps (1.0f - m), gain = _mm_set1_ps (o);
            __m128 largest[2] { _mm_setzero_ps(), _mm_setzero_ps() };
            auto mix = [&] (int at, __m128& into)
            {
                const __m128 mixed = _mm_add_ps (_mm_mul_ps (wetShare, _mm_loadu_ps (samples + at)), _mm_mul_ps (dryShare, _mm_loadu_ps (dry + at)));
                const __m128 out = _mm_mul_ps (mixed, gain);
                _mm_storeu_ps (samples + at, out);
                into = _mm_max_ps (steps::magnitudes (out), into);
            };
            i = steps::forEachGroupOfFour (numSamples, largest, mix);
            peak = std::max (peak, steps::largestLane (_mm_max_ps (largest[0], largest[1])));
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
            float* samples = block.channels[ch] + start;
            const float* dry = delayedDrySamples (ch) + start;
            for (int i = 0; i < n; ++i)
                samples[i] = (mixes[i] * samples[i] + (1.0f - mixes[i]) * dry[i]) * outputGains[i];
        }
    }
    return steps::peakOf (block.channels, numChannels, numSamples);
}
} // namespace belro
