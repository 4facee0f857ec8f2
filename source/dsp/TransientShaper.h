#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace belro
{
struct ToneShelves;

/** One-pole peak follower with separate attack and release coefficients. */
struct EnvelopeFollower
{
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float envelope = 0.0f;

    void prepare (double sampleRate, float attackMs, float releaseMs) noexcept;

    /** x must be non-negative. */
    float process (float x) noexcept
    {
        const float coefficient = x > envelope ? attackCoeff : releaseCoeff;
        envelope = (envelope - x) * coefficient + x;
        return envelope;
    }
};

/** A linear gain ramp with the arithmetic of juce::SmoothedValue<float>: a target that differs
    from the present one restarts the ramp over the full length from the current value, an equal
    one lets a ramp in progress run on, and a length of 0 takes every target at once. Its state is
    open so the shapers can advance several ramps in one vector. */
struct GainRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;

    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTargetValue (float value) noexcept
    {
        if (value == target)
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    float getTargetValue() const noexcept { return target; }
    bool isSmoothing() const noexcept { return countdown > 0; }
};

/** Turns a mono detector signal into a gain that lifts or softens attack and decay. */
struct TransientShaper
{
    float transientAmount = 0.0f;
    float lengthAmount = 0.0f;
    EnvelopeFollower transientFast;
    EnvelopeFollower transientSlow;
    EnvelopeFollower sustainShort;
    EnvelopeFollower sustainLong;
    GainRamp shaperGain;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** One detector sample in, one gain out. */
    float processSample (float input) noexcept;

    /** The same as processSample for every sample of the detector signal, in order. */
    void process (const float* detector, float* gains, int numSamples) noexcept;

    /** process, with each gain applied as soon as the ramp gives it out: every channel's sample is
        multiplied by it and then, unless shelves is nullptr, run through the tone shelves, so that
        those stages overlap the shaper's last recursion instead of waiting for the whole block.
        The channels end as process, multiplying them by the gains and ToneShelves::process in
        turn would leave them; with the shelves, at most two channels. Unless destinations is
        nullptr, the results go there instead, one array per channel, and the channels stay as
        they are. Returns true when every gain is known to be exactly 1, as with both amounts at 0
        and the ramp at rest. */
    bool processAndApply (const float* detector,
                          float* gains,
                          int numSamples,
                          float* const* channels,
                          int numChannels,
                          ToneShelves* shelves,
                          float* const* destinations = nullptr) noexcept;

    /** The gain target for one pair of detector ratios (the fast over the slow transient
        follower, the long over the short sustain follower) as the gain law's plain formula reads,
        in double precision rounded to float; wherever process needs a target exact, it is this. */
    float exactGainTarget (float transientRatio, float sustainRatio) const noexcept;

    /** process for up to three independent shapers at once, each with its own detector and gains. */
    static void processTogether (TransientShaper* const* shapers,
                                 const float* const* detectors,
                                 float* const* gains,
                                 int numShapers,
                                 int numSamples) noexcept;
};
} // namespace belro
