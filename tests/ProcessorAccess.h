/*
 * Lets tests work on the processor's inner DSP objects and set its parameters by id. The accessors
 * return references to the live members, not copies, so a change made through one alters the
 * processor itself, and the reference must not outlive it.
 */
#pragma once

#include "processor/BelroAudioProcessor.h"

/** Reaches the processor's DSP members for tests. */
struct BelroProcessorTestAccess
{
    static auto& lowSplit (BelroAudioProcessor& p) { return p.lowSplit; }
    static auto& highSplit (BelroAudioProcessor& p) { return p.highSplit; }
    static auto& lowAllpass (BelroAudioProcessor& p) { return p.lowAllpass; }
    static auto& bandShapers (BelroAudioProcessor& p) { return p.bandShapers; }
    static auto& singleShaper (BelroAudioProcessor& p) { return p.singleShaper; }
    static auto& tone (BelroAudioProcessor& p) { return p.tone; }
    static auto& parallelComp (BelroAudioProcessor& p) { return p.parallelComp; }
    static auto& outputStage (BelroAudioProcessor& p) { return p.outputStage; }
    static auto& inputGainSmoothed (BelroAudioProcessor& p) { return p.inputGainSmoothed; }
    static auto& mixSmoothed (BelroAudioProcessor& p) { return p.mixSmoothed; }
    static auto& outputGainSmoothed (BelroAudioProcessor& p) { return p.outputGainSmoothed; }
    static void forgetCoefficientInputs (BelroAudioProcessor& p) { p.forgetCoefficientInputs(); }
};

namespace belro::test
{
/** Sets a parameter in real units, as the host or a control would. */
inline void setParameter (BelroAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    // An id the layout does not hold gives a null pointer here, so callers must pass an existing
    // one.
    jassert (param != nullptr);
    // The parameter takes a normalised value from 0 to 1, so the real value first goes through its
    // own range.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace belro::test
