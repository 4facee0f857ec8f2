#pragma once

#include "dsp/BlockEngine.h"

namespace belro
{
/** Reaches the engine's stages for tests. */
struct BlockEngineTestAccess
{
    static auto& lowSplit (BlockEngine& e) { return e.lowSplit; }
    static auto& highSplit (BlockEngine& e) { return e.highSplit; }
    static auto& lowAllpass (BlockEngine& e) { return e.lowAllpass; }
    static auto& bandShapers (BlockEngine& e) { return e.bandShapers; }
    static auto& singleShaper (BlockEngine& e) { return e.singleShaper; }
    static auto& tone (BlockEngine& e) { return e.tone; }
    static auto& parallelComp (BlockEngine& e) { return e.parallelComp; }
    static auto& outputStage (BlockEngine& e) { return e.outputStage; }
    static auto& inputGainSmoothed (BlockEngine& e) { return e.inputGainSmoothed; }
    static auto& mixSmoothed (BlockEngine& e) { return e.mixSmoothed; }
    static auto& outputGainSmoothed (BlockEngine& e) { return e.outputGainSmoothed; }
};
} // namespace belro
