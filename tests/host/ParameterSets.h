/*
 * Supplies named groups of parameter settings as plain data for tests that render the plug-in.
 * Values are in real units and keyed by parameter ID, so they need converting to normalised values
 * before a host can set them.
 */
#pragma once

#include <ostream>
#include <utility>
#include <vector>

namespace belro::test
{
/** Parameter values in real units, by ID. */
using ParameterValues = std::vector<std::pair<const char*, float>>;

/** Settings that run every stage of the signal path. */
inline const ParameterValues everyStageOn {
    { "bandMode", 0.0f },
    { "transBand1", 0.9f },
    { "lenBand1", -0.4f },
    { "transBand2", 0.5f },
    { "lenBand2", 0.7f },
    { "transBand3", -0.6f },
    { "lenBand3", 0.2f },
    { "xoverLow", 180.0f },
    { "xoverHigh", 5000.0f },
    { "air", 80.0f },
    { "presence", 50.0f },
    { "nyc", 0.4f },
    { "mix", 0.8f },
    { "inputGain", 4.0f },
    { "clipMode", 0.0f },
    { "threshold", -9.0f },
};

/** The settings under which one format or build is rendered against another. */
struct ParameterSet
{
    const char* name;
    ParameterValues values;
};

// An empty list means that nothing is set. Whatever a set omits stays at its default, so the
// single band set needs no "bandMode". In the last set, band 3 is both soloed and muted, which
// covers the two switches meeting on one band.
inline const ParameterSet parameterSets[] {
    { "defaults", {} },
    { "single band punch into the limiter",
      { { "transSingle", 1.0f }, { "lenSingle", -0.6f }, { "inputGain", 6.0f }, { "clipMode", 0.0f }, { "threshold", -6.0f } } },
    { "multi band with every stage on",
      { { "bandMode", 0.0f }, { "transBand1", 0.8f }, { "lenBand1", 0.3f }, { "transBand2", -0.4f }, { "lenBand2", -0.5f }, { "transBand3", 0.4f }, { "lenBand3", 0.6f }, { "xoverLow", 200.0f }, { "xoverHigh", 3000.0f }, { "air", 60.0f }, { "presence", 40.0f }, { "nyc", 0.3f }, { "mix", 0.7f }, { "outputGain", -3.0f }, { "threshold", -3.0f } } },
    { "solo and mute", { { "bandMode", 0.0f }, { "soloBand2", 1.0f }, { "soloBand3", 1.0f }, { "muteBand3", 1.0f }, { "lenBand2", 1.0f } } },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// test output then shows the name instead of raw bytes.
inline void PrintTo (const ParameterSet& set, std::ostream* os)
{
    *os << set.name;
}
} // namespace belro::test
