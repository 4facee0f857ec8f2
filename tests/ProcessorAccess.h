#pragma once

#include "EngineAccess.h"
#include "processor/BelroAudioProcessor.h"

/** Reaches the processor's engine and, through it, the stages, for tests. */
struct BelroProcessorTestAccess
{
    using Engine = belro::BlockEngineTestAccess;

    static belro::BlockEngine& engine (BelroAudioProcessor& p) { return p.engine; }
    static auto& lowSplit (BelroAudioProcessor& p) { return Engine::lowSplit (p.engine); }
    static auto& highSplit (BelroAudioProcessor& p) { return Engine::highSplit (p.engine); }
    static auto& lowAllpass (BelroAudioProcessor& p) { return Engine::lowAllpass (p.engine); }
    static auto& bandShapers (BelroAudioProcessor& p) { return Engine::bandShapers (p.engine); }
    static auto& singleShaper (BelroAudioProcessor& p) { return Engine::singleShaper (p.engine); }
    static auto& tone (BelroAudioProcessor& p) { return Engine::tone (p.engine); }
    static auto& parallelComp (BelroAudioProcessor& p) { return Engine::parallelComp (p.engine); }
    static auto& outputStage (BelroAudioProcessor& p) { return Engine::outputStage (p.engine); }
    static auto& inputGainSmoothed (BelroAudioProcessor& p) { return Engine::inputGainSmoothed (p.engine); }
    static auto& mixSmoothed (BelroAudioProcessor& p) { return Engine::mixSmoothed (p.engine); }
    static auto& outputGainSmoothed (BelroAudioProcessor& p) { return Engine::outputGainSmoothed (p.engine); }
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
