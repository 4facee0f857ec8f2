/*
 * Compares the presets embedded in the binary with a table of their published settings. Row i of
 * the table belongs to embedded preset i, so both must keep the same order. The parameterised
 * tests run once per index; each parses the preset's bytes afresh and checks one aspect: root
 * properties, parameter order, modes and globals, shaping amounts, or the values the bank has in
 * common. Published numbers are rounded, so they are compared within half of their last decimal.
 */
#include "presets/FactoryBank.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// One row of the table. The arrays are matched by position with globalIds and shapingIds, so a
// column can only move together with its id there.
struct BankEntry
{
    // UTF-8 text that must equal the preset's name property. Two exceptions in the common-values
    // test are also chosen by it, so a renamed row has to be renamed there too.
    const char* name;
    // Also the source of the test's name, so it must stay unique after its hyphens and extension
    // are dropped.
    const char* fileName;
    int bandMode; // 0 multi-band, 1 single-band
    int clipMode; // 0 limiter, 1 soft clipper
    // threshold (dB), nyc, air, presence, xoverLow (Hz), xoverHigh (Hz)
    double global[6];
    // transSingle, lenSingle, transBand1, lenBand1, transBand2, lenBand2, transBand3, lenBand3
    double shaping[8];
};

// The published bank, rounded as published.
// clang-format off
const BankEntry bank[] = {
    { "808 Squasher", "808-squasher.blro", 0, 1, { -11.58, 0.10, 0, 0, 351.9, 3347.6 }, { 0.00, 0.00, -0.45, 1.00, 0.00, -1.00, 0.35, -1.00 } },
    { "Add Body", "add-body.blro", 0, 0, { 0.00, 0.10, 9, 6, 182.7, 2942.8 }, { 0.00, 0.00, -1.00, -1.00, 0.00, 1.00, -1.00, -1.00 } },
    { "Add Drag", "add-drag.blro", 0, 1, { 0.00, 0.03, 0, 0, 2126.2, 8205.3 }, { 0.00, 0.00, 0.00, -0.44, 0.00, 0.61, 0.20, -0.28 } },
    { "Add Punch & Flavour", "add-punch-flavour.blro", 1, 1, { 0.00, 0.20, 22, 28, 800.0, 8000.0 }, { 0.34, -0.78, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Beefy Snare", "beefy-snare.blro", 0, 0, { -2.17, 0.22, 9, 2, 153.6, 4005.0 }, { 0.22, 0.96, -1.00, -1.00, 0.59, 0.36, 0.42, 0.29 } },
    { "Boom Low, Snap Top", "boom-low-snap-top.blro", 0, 1, { 0.00, 0.05, 8, 0, 227.3, 8000.0 }, { 0.00, 0.82, 0.00, 1.00, 0.10, -0.52, 0.07, -0.66 } },
    { "Brightness Slap", "brightness-slap.blro", 0, 0, { 0.00, 0.00, 0, 7, 2926.3, 8000.0 }, { 0.00, 0.00, -1.00, -1.00, 0.48, -1.00, -0.04, 0.47 } },
    { "Clean & Controlled", "clean-controlled.blro", 0, 0, { -6.17, 0.00, 0, 7, 551.0, 3347.6 }, { 0.00, 0.00, -0.52, -0.60, -0.22, 0.78, 0.32, 0.81 } },
    { "Clean Lows", "clean-lows.blro", 0, 0, { -2.17, 0.22, 9, 2, 336.5, 4005.0 }, { 0.22, 0.96, -1.00, -1.00, 0.59, -0.49, 0.42, -0.47 } },
    { "Clean Mud", "clean-mud.blro", 0, 1, { -7.64, 0.00, 13, 6, 172.7, 465.7 }, { 0.00, 0.00, -0.35, -0.40, -1.00, -1.00, 0.00, 0.00 } },
    { "Crispy & Crunchy", "crispy-crunchy.blro", 1, 1, { -5.68, 0.00, 10, 8, 50.0, 8000.0 }, { 0.60, -1.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Drum Ambience", "drum-ambience.blro", 0, 0, { -19.03, 0.07, 6, 20, 409.4, 5124.8 }, { 0.00, 0.00, -1.00, -1.00, -1.00, 1.00, -1.00, 0.40 } },
    { "Drum Flow", "drum-flow.blro", 0, 1, { -7.60, 0.03, 0, 0, 255.7, 1097.6 }, { 0.00, 0.00, 1.00, -1.00, -1.00, 0.63, 0.39, 1.00 } },
    { "Elongate Hats", "elongate-hats.blro", 0, 1, { -9.08, 0.02, 0, 0, 255.7, 4005.0 }, { 0.00, 0.00, 0.70, 1.00, 0.16, 0.63, 0.25, 0.84 } },
    { "Hat Snap", "hat-snap.blro", 0, 0, { -1.28, 0.07, 6, 0, 409.4, 2942.8 }, { 0.00, 0.00, -1.00, -1.00, 0.44, -0.53, 0.61, -1.00 } },
    { "Hihat Clarity", "hihat-clarity.blro", 0, 0, { -3.92, 0.00, 51, 100, 190.0, 3580.4 }, { 0.00, 0.00, 0.00, 0.00, 0.63, -1.00, 0.00, -1.00 } },
    { "Increase Body", "increase-body.blro", 1, 0, { -2.10, 0.14, 0, 0, 800.0, 8000.0 }, { -1.00, 1.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Increase Dynamics", "increase-dynamics.blro", 1, 0, { -2.10, 0.00, 0, 0, 800.0, 8000.0 }, { 1.00, -1.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Knock Dynamic", "knock-dynamic.blro", 0, 1, { -9.08, 0.00, 0, 0, 254.3, 4005.0 }, { 0.00, 0.00, 0.70, 1.00, 0.16, -0.28, 0.29, -0.83 } },
    { "Loud, Long, Bright", "loud-long-bright.blro", 1, 1, { -3.29, 0.11, 12, 0, 800.0, 8000.0 }, { 0.67, 0.70, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Lowend Enhancer", "lowend-enhancer.blro", 0, 1, { -4.61, 0.22, 9, 2, 465.7, 5481.3 }, { 0.22, 0.96, 0.52, 1.00, 0.42, -0.45, 0.17, -0.42 } },
    { "Lows Go Boom", "lows-go-boom.blro", 0, 0, { -4.22, 0.00, 0, 0, 192.1, 689.4 }, { 0.00, 0.00, 0.50, 1.00, 0.09, -1.00, -1.00, -1.00 } },
    { "Make Me a HiHat", "make-me-a-hihat.blro", 1, 0, { -5.86, 0.00, 100, 100, 800.0, 8000.0 }, { -1.00, -0.58, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Multislap", "multislap.blro", 0, 1, { -4.63, 0.00, 9, 2, 463.1, 5481.3 }, { 0.22, 0.96, -0.61, -1.00, 0.68, -0.37, -0.04, -0.34 } },
    { "Sausage of The Year", "sausage-of-the-year.blro", 1, 1, { -9.58, 0.29, 13, 15, 800.0, 8000.0 }, { 0.00, 1.00, 0.00, 0.00, 0.00, 0.00, -0.04, 0.00 } },
    { "Shaker Maker", "shaker-maker.blro", 0, 0, { -5.86, 0.00, 100, 100, 357.9, 2630.8 }, { -1.00, -0.58, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Snappy Snare", "snappy-snare.blro", 1, 1, { -3.29, 0.00, 12, 0, 800.0, 8000.0 }, { 0.57, -1.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Soft to Trappy", "soft-to-trappy.blro", 1, 1, { -6.25, 0.12, 8, 9, 800.0, 8000.0 }, { 0.54, -0.34, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00 } },
    { "Squash", "squash.blro", 0, 0, { -4.22, 0.18, 34, 26, 192.1, 685.5 }, { 0.00, 0.00, 1.00, -1.00, -1.00, -1.00, -1.00, -1.00 } },
    { "Top Enhancement", "top-enhancement.blro", 0, 0, { -6.17, 0.00, 2, 7, 523.9, 6820.1 }, { 0.00, 0.00, -0.51, -0.63, 0.56, -0.25, 0.58, -0.65 } },
};
// clang-format on

const char* const globalIds[] = { "threshold", "nyc", "air", "presence", "xoverLow", "xoverHigh" };
// Half a unit of the last published decimal of each column.
const double globalTolerance[] = { 0.005, 0.005, 0.5, 0.5, 0.05, 0.05 };
// Same order as BankEntry::shaping.
const char* const shapingIds[] = { "transSingle", "lenSingle", "transBand1", "lenBand1", "transBand2", "lenBand2", "transBand3", "lenBand3" };
// Half of 0.01, the last published decimal of these columns.
constexpr double shapingTolerance = 0.005;

// The order in which the PARAM children are stored. The value tests look parameters up by id and
// would not notice a change of order; only the test that walks this list does.
const char* const childOrder[] = {
    "air",
    "bypass",
    "xoverHigh",
    "xoverLow",
    "inputGain",
    "clipMode",
    "lenBand1",
    "lenBand2",
    "lenBand3",
    "lenSingle",
    "mix",
    "muteBand1",
    "muteBand2",
    "muteBand3",
    "nyc",
    "outputGain",
    "presence",
    "bandMode",
    "soloBand1",
    "soloBand2",
    "soloBand3",
    "threshold",
    "transBand1",
    "transBand2",
    "transBand3",
    "transSingle"
};

// Taken from the table, so a new row extends both the expected bank size and the range of
// parameterised tests.
constexpr int bankSize = (int) std::size (bank);

// Reads the embedded bytes in place, without copying them; the returned tree does not need the
// stream any more.
juce::ValueTree readEmbedded (const belro::EmbeddedPreset& preset)
{
    juce::MemoryInputStream in (preset.data, (size_t) preset.size, false);
    return belro::readPresetStream (in);
}

// Turns the PARAM children into a lookup by id. If an id occurs twice the later child wins.
// Callers index the map with [], which yields 0 for an id that is absent, so a missing parameter
// is caught by the child order test rather than by a lookup that expects 0.
std::map<juce::String, double> storedValues (const juce::ValueTree& tree)
{
    std::map<juce::String, double> values;
    for (const auto& child : tree)
        values[child["id"].toString()] = (double) child["value"];
    return values;
}

// The parameter is an index, not a row, because it has to select from both the table and the
// embedded list.
class FactoryBankTest : public ::testing::TestWithParam<int>
{
protected:
    const BankEntry& entry() const { return bank[GetParam()]; }
    const belro::EmbeddedPreset& embedded() const { return belro::getEmbeddedFactoryPresets()[(size_t) GetParam()]; }
};

TEST (FactoryBank, holdsThirtyPresetsInTableOrder)
{
    // The size is asserted first, so the loop cannot index past the end of a shorter list.
    const auto& presets = belro::getEmbeddedFactoryPresets();
    ASSERT_EQ ((int) presets.size(), bankSize);

    for (int i = 0; i < bankSize; ++i)
        EXPECT_EQ (presets[(size_t) i].fileName, juce::String (bank[i].fileName)) << "entry " << i;
}

TEST (FactoryBank, everyPresetCarriesTheSameAuthoringTimeStamp)
{
    // fromISO8601 gives time zero for text it cannot read, so a positive time shows that the stamp
    // parses. The loop then compares the text itself, so another spelling of the same moment would
    // fail.
    const auto first = readEmbedded (belro::getEmbeddedFactoryPresets().front())["created"].toString();
    EXPECT_TRUE (juce::Time::fromISO8601 (first).toMilliseconds() > 0) << first;

    for (const auto& preset : belro::getEmbeddedFactoryPresets())
        EXPECT_EQ (readEmbedded (preset)["created"].toString(), first) << preset.fileName;
}

TEST_P (FactoryBankTest, readsAsAValidPresetWithTheBankRootProperties)
{
    const auto tree = readEmbedded (embedded());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree["name"].toString(), juce::String::fromUTF8 (entry().name));
    EXPECT_EQ (tree["plugin"].toString(), "Belro");
    EXPECT_EQ (tree["pluginVersion"].toString(), "1.0.0");
    // The type is checked apart from the value, because the cast below would also turn a double
    // 1.0 or the text "1" into 1.
    EXPECT_TRUE (tree["linearScale"].isInt());
    EXPECT_EQ ((int) tree["linearScale"], 1);
}

// The exact count together with an id check at every position rules out extra, missing and
// repeated parameters. Asserting the count first also keeps childOrder[i] in range.
TEST_P (FactoryBankTest, storesTwentySixParamsInTheFixedOrderWithoutTheOffSwitches)
{
    const auto tree = readEmbedded (embedded());
    ASSERT_EQ (tree.getNumChildren(), (int) std::size (childOrder));

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_EQ (child.getNumProperties(), 2);
        EXPECT_EQ (child["id"].toString(), childOrder[i]);
        // Doubles holding single-precision numbers.
        ASSERT_TRUE (child["value"].isDouble());
        // Casting to float and back changes any double that needs more precision. The double 0.1
        // would fail here, while 37.5 or 0.1f widened to double passes.
        const double value = child["value"];
        EXPECT_EQ ((double) (float) value, value);
    }
}

TEST_P (FactoryBankTest, storesTheModesAndGlobalSettingsOfTheTable)
{
    // Not const, because the map's [] inserts ids it does not find.
    auto values = storedValues (readEmbedded (embedded()));
    EXPECT_EQ (values["bandMode"], entry().bandMode);
    EXPECT_EQ (values["clipMode"], entry().clipMode);

    // A threshold published as -11.58 may be stored anywhere within 0.0051 of it, and a crossover
    // of 351.9 Hz within 0.0501. The extra 1e-4 keeps a value right on the rounding edge from
    // failing through conversion error.
    for (size_t i = 0; i < std::size (globalIds); ++i)
        EXPECT_NEAR (values[globalIds[i]], entry().global[i], globalTolerance[i] + 1e-4) << globalIds[i];
}

TEST_P (FactoryBankTest, storesTheShapingAmountsOfTheTable)
{
    auto values = storedValues (readEmbedded (embedded()));

    // All eight amounts are checked in both band modes, so the ones a preset's mode leaves at 0 in
    // the table must be stored as 0 too. Amounts lie between -1 and 1, where a margin of 1e-6 is
    // enough for float error.
    for (size_t i = 0; i < std::size (shapingIds); ++i)
        EXPECT_NEAR (values[shapingIds[i]], entry().shaping[i], shapingTolerance + 1e-6) << shapingIds[i];
}

// Covers the parameters that have no column in the table. They are compared exactly, except for
// the input gain.
TEST_P (FactoryBankTest, storesTheValuesCommonToTheBank)
{
    const juce::String name (entry().name);
    auto values = storedValues (readEmbedded (embedded()));

    EXPECT_EQ (values["bypass"], 1.0);
    EXPECT_EQ (values["mix"], 1.0);
    EXPECT_EQ (values["outputGain"], 0.0);
    EXPECT_EQ (values["soloBand1"], 0.0);
    EXPECT_EQ (values["soloBand2"], 0.0);
    EXPECT_EQ (values["muteBand1"], 0.0);
    EXPECT_EQ (values["muteBand2"], 0.0);
    EXPECT_EQ (values["muteBand3"], 0.0);

    // One preset raises the input gain; it is known to four decimals, hence a tolerance of half
    // the last one. The others must be within the same distance of 0.
    const bool boostsInput = name == "Hihat Clarity";
    EXPECT_NEAR (values["inputGain"], boostsInput ? 8.5149 : 0.0, 0.00005);

    // These three presets store the third band soloed; in the rest it must be exactly 0, like the
    // other two solo switches.
    const bool solosTopBand = name == "Shaker Maker" || name == "Snappy Snare" || name == "Soft to Trappy";
    EXPECT_EQ (values["soloBand3"], solosTopBand ? 1.0 : 0.0);
}

// Range leaves out its end, so the indices are 0 to bankSize - 1. GoogleTest does not accept
// hyphens or dots in test names, so "808-squasher.blro" becomes "808squasher".
INSTANTIATE_TEST_SUITE_P (EveryPreset, FactoryBankTest, ::testing::Range (0, bankSize), [] (const auto& info)
                          { return juce::File::createLegalFileName (bank[info.param].fileName)
                                .upToFirstOccurrenceOf (".", false, false)
                                .removeCharacters ("-")
                                .toStdString(); });
} // namespace
