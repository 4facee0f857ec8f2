#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterSet
{
    ParameterSet()
    {
        auto layout = belro::createLayout();
        processor = std::make_unique<Holder> (std::move (layout));
    }

    // A value tree state has to be attached to a processor, which then owns the parameters. The
    // overrides give the smallest answers that make the class concrete.
    struct Holder : juce::AudioProcessor
    {
        explicit Holder (juce::AudioProcessorValueTreeState::ParameterLayout layout)
            : state (*this, nullptr, "PARAMS", std::move (layout)) {}

        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState state;
    };

    juce::RangedAudioParameter& get (const juce::String& id) const
    {
        auto* p = processor->state.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Held by pointer because a JUCE processor can be neither copied nor moved. The references
    // that get() returns are valid only while this object lives.
    std::unique_ptr<Holder> processor;
};

TEST (ParameterLayout, holdsTheTwentyNineParametersInHostOrder)
{
    // Position counts as well as presence: an id inserted in the middle shifts the ones behind it,
    // and a host that addresses parameters by index would then move the wrong one.
    const std::vector<juce::String> expected {
        "air", "mix", "nyc", "clipMode", "offParam1", "offParam2", "offParam3", "threshold", "transSingle",
        "xoverLow", "outputGain", "soloBand1", "soloBand2", "soloBand3", "bandMode", "presence", "lenBand1",
        "lenBand2", "lenBand3", "transBand1", "transBand2", "transBand3", "inputGain", "muteBand1",
        "muteBand2", "muteBand3", "xoverHigh", "lenSingle", "bypass"
    };

    ParameterSet set;
    const auto& params = set.processor->getParameters();
    // Stops the test on a wrong count, so the loop below cannot index past the end of the list.
    ASSERT_EQ ((size_t) params.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[(int) i])->getParameterID(), expected[i]) << i;
}

TEST (ParameterLayout, onlyTheCrossoversAreNotAutomatable)
{
    ParameterSet set;
    for (auto* p : set.processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_EQ (p->isAutomatable(), id != "xoverLow" && id != "xoverHigh") << id;
    }
}

struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

TEST (ParameterLayout, valueTextsFollowTheirFamilyRules)
{
    // The rows sit on the edges of the rules. A gain reads "-inf" at -39.9995 but "-40.00 dB" at
    // -39.998; a dB value that rounds to zero loses its minus sign, while the transient and length
    // amounts show "-0.00" there, even for +0.004.
    const TextCase cases[] {
        { "inputGain", -40.0f, "-inf" },
        { "inputGain", -39.9995f, "-inf" },
        { "inputGain", -39.998f, "-40.00 dB" },
        { "outputGain", 0.0f, "0.00 dB" },
        { "outputGain", 0.004f, "0.00 dB" },
        { "outputGain", -0.004f, "0.00 dB" },
        { "outputGain", 12.5f, "12.50 dB" },
        { "threshold", -14.64f, "-14.64 dB" },
        { "threshold", -0.003f, "0.00 dB" },
        { "transSingle", 0.0f, "-0.00" },
        { "lenBand2", 0.004f, "-0.00" },
        { "transBand1", -0.004f, "-0.00" },
        { "transBand3", 0.25f, "0.25" },
        { "lenSingle", -1.0f, "-1.00" },
        { "presence", 0.1f, "0" },
        { "air", 37.6f, "38" },
        { "mix", 1.0f, "1.00" },
        { "nyc", 0.25f, "0.25" },
        { "xoverHigh", 8000.0f, "8000.0" },
        { "xoverLow", 800.0f, "800.0" },
    };

    ParameterSet set;
    for (const auto& c : cases)
    {
        auto& p = set.get (c.id);
        // getText takes a normalised value, so the real one is converted first; the 0 sets no
        // limit on the length.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 0), juce::String (c.text)) << c.id << " " << c.value;
    }
}

TEST (ParameterLayout, shapeTextReadsTheLiteralMinusZeroNearZero)
{
    const std::pair<float, const char*> cases[] { { 0.0f, "-0.00" }, { 0.004f, "-0.00" }, { -0.004f, "-0.00" }, { -0.0f, "-0.00" }, { 0.25f, "0.25" }, { -0.5f, "-0.50" } };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (belro::shapeText (value), juce::String (text)) << value;
}

TEST (ParameterLayout, noValueTextButTheShapesShowsANegativeZero)
{
    // Values that round to zero from below, and the free functions' own inputs, reach every
    // readout: the knobs' pills, the display's tags and the host. A shape at rest reads "-0.00"
    // by its own rule.
    const float nearZero[] { -0.0f, -1.0e-7f, -0.001f, -0.004f, -0.004999f, -0.005f, -0.0049999f, 0.0f, 0.003f };
    const auto isNegativeZero = [] (const juce::String& text)
    { return text.startsWithChar ('-') && text.substring (1).upToFirstOccurrenceOf (" ", false, false).containsOnly ("0."); };

    for (const auto v : nearZero)
    {
        for (const auto& text : { belro::gainText (v), belro::thresholdText (v), belro::numberText (v, 2), belro::numberText (v, 0), belro::frequencyText (v), belro::frequencyText (v * 0.01f) })
            EXPECT_FALSE (isNegativeZero (text)) << v << " reads " << text;
    }

    ParameterSet set;
    for (auto* p : set.processor->getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged.paramID.startsWith ("trans") || ranged.paramID.startsWith ("len"))
            continue;

        EXPECT_FALSE (isNegativeZero (ranged.getCurrentValueAsText())) << ranged.paramID << " at rest reads " << ranged.getCurrentValueAsText();

        for (const auto v : nearZero)
            if (ranged.getNormalisableRange().getRange().contains (v))
                EXPECT_FALSE (isNegativeZero (ranged.getText (ranged.convertTo0to1 (v), 0))) << ranged.paramID << " " << v;
    }
}

TEST (ParameterLayout, switchesAndChoicesShowTheirNames)
{
    ParameterSet set;
    // This switch is inverted: 1, its default, means not bypassed, and 0 means bypassed.
    EXPECT_EQ (set.get ("bypass").getText (1.0f, 0), "Off");
    EXPECT_EQ (set.get ("bypass").getText (0.0f, 0), "On");
    EXPECT_EQ (set.get ("clipMode").getText (0.0f, 0), "Limiter");
    EXPECT_EQ (set.get ("clipMode").getText (1.0f, 0), "Soft Clipper");
    EXPECT_EQ (set.get ("bandMode").getText (0.0f, 0), "Multi Band");
    EXPECT_EQ (set.get ("bandMode").getText (1.0f, 0), "Single Band");
}

struct RangeCase
{
    const char* id;
    float start, end, defaultValue;
};

TEST (ParameterLayout, rangesAndDefaultsMatchTheTable)
{
    const RangeCase cases[] {
        { "air", 0, 100, 0 }, { "mix", 0, 1, 1 }, { "nyc", 0, 0.5f, 0 }, { "threshold", -50, 0, 0 },
        { "transSingle", -1, 1, 0 }, { "xoverLow", 50, 15000, 800 }, { "outputGain", -40, 15, 0 },
        { "presence", 0, 100, 0.1f }, { "inputGain", -40, 15, 0 }, { "xoverHigh", 50, 15000, 8000 },
        { "lenSingle", -1, 1, 0 }, { "lenBand3", -1, 1, 0 }, { "transBand2", -1, 1, 0 },
        { "clipMode", 0, 1, 1 }, { "bandMode", 0, 1, 1 }, { "bypass", 0, 1, 1 }, { "soloBand1", 0, 1, 0 },
    };

    ParameterSet set;
    for (const auto& c : cases)
    {
        auto& p = set.get (c.id);
        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.end) << c.id;
        // The default has been through the normalised form, so the tolerance grows with its size:
        // 0.008 for 8000, but never under 1e-6 for defaults near zero.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), c.defaultValue, 1e-6f * std::max (1.0f, std::abs (c.defaultValue))) << c.id;
    }
}

TEST (ParameterLayout, skewsPlaceTheMidpointsWhereTheControlsExpect)
{
    ParameterSet set;
    // Without a skew the midpoints would be -25 dB, -12.5 dB and 7525 Hz.
    EXPECT_NEAR (set.get ("threshold").convertFrom0to1 (0.5f), -14.64f, 1e-3f);
    EXPECT_NEAR (set.get ("inputGain").convertFrom0to1 (0.5f), 0.14f, 0.02f);
    EXPECT_NEAR (set.get ("xoverLow").convertFrom0to1 (0.5f), 509.0f, 2.0f);
}

TEST (ParameterLayout, bandIdsCountFromOne)
{
    // The argument counts bands from 0, the id from 1.
    EXPECT_EQ (belro::transBandId (0), "transBand1");
    EXPECT_EQ (belro::lenBandId (2), "lenBand3");
}
} // namespace
