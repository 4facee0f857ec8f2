#include "HostileChunks.h"
#include "ProcessorAccess.h"
#include "TestHome.h"
#include "processor/StateChunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

using belro::test::setParameter;

namespace
{
juce::MemoryBlock chunkFrom (const juce::XmlElement& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    return chunk;
}

juce::MemoryBlock chunkFrom (const juce::String& xmlText)
{
    return chunkFrom (*juce::parseXML (xmlText));
}

constexpr juce::uint32 xmlMagic = 0x21324356;

// A chunk written byte by byte, so that a test can get any part of it wrong.
juce::MemoryBlock rawChunk (const std::string& text, juce::uint32 magic = xmlMagic, std::optional<int> storedLength = {})
{
    const auto length = (int) text.size();
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (storedLength.value_or (length));
    out.write (text.data(), (size_t) length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::uint32 readLittleEndian32 (const juce::MemoryBlock& chunk, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + offset);
}

// A valid parameter beside a chain of elements inside elements, so that the document nests the
// given number of levels.
std::string nested (int depth)
{
    std::string text ("<PARAMS belroStateSchema=\"2\"><PARAM id=\"mix\" value=\"0.1\"/>");
    for (int i = 1; i < depth; ++i)
        text += "<a>";
    for (int i = 1; i < depth; ++i)
        text += "</a>";
    return text + "</PARAMS>";
}

// A root with a valid parameter and the given number of properties, the schema and others of
// the given length.
std::string withRootProperties (int count, int valueLength)
{
    std::string text ("<PARAMS belroStateSchema=\"2\"");
    const std::string value ((size_t) valueLength, 'x');
    for (int i = 1; i < count; ++i)
        text += " p" + std::to_string (i) + "=\"" + value + "\"";
    return text + "><PARAM id=\"mix\" value=\"0.1\"/></PARAMS>";
}

std::string withChildren (int count)
{
    std::string text ("<PARAMS belroStateSchema=\"2\"><PARAM id=\"mix\" value=\"0.1\"/>");
    for (int i = 1; i < count; ++i)
        text += "<JUNK/>";
    return text + "</PARAMS>";
}

class StateChunkTest : public ::testing::Test
{
protected:
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;

    std::vector<juce::RangedAudioParameter*> parameters (BelroAudioProcessor& p) const
    {
        std::vector<juce::RangedAudioParameter*> result;
        for (auto* parameter : p.getParameters())
            result.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter));
        return result;
    }

    float valueOf (const juce::String& id) const
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    std::map<juce::String, float> allValues (BelroAudioProcessor& p) const
    {
        std::map<juce::String, float> values;
        for (auto* parameter : parameters (p))
            values[parameter->paramID] = p.apvts.getRawParameterValue (parameter->paramID)->load();
        return values;
    }

    // Every parameter somewhere inside its range but away from its default.
    void moveEveryParameter (BelroAudioProcessor& p)
    {
        for (auto* parameter : parameters (p))
        {
            const float target = parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f;
            parameter->setValueNotifyingHost (target);
        }
    }

    void load (const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    juce::MemoryBlock save (BelroAudioProcessor& p)
    {
        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);
        return chunk;
    }

    juce::String stateText() { return processor.apvts.copyState().toXmlString(); }
};

const juce::String legacyParams = R"(<PARAM id="mix" value="50"/>
                                     <PARAM id="transSingle" value="-100"/>
                                     <PARAM id="lenBand2" value="25"/>
                                     <PARAM id="bandMode" value="1"/>
                                     <PARAM id="bypass" value="0"/>
                                     <PARAM id="threshold" value="-12"/>)";

//==============================================================================
TEST (ConvertLegacyValue, appliesTheFirstMatchingRule)
{
    struct Case
    {
        const char* id;
        float value, expected;
    };

    const Case cases[] {
        { "mix", 50.0f, 0.5f },
        { "nyc", 40.0f, 0.4f },
        { "transSingle", -100.0f, -1.0f },
        { "lenSingle", 75.0f, 0.75f },
        { "transBand1", 20.0f, 0.2f },
        { "transBand3", -60.0f, -0.6f },
        { "lenBand2", 25.0f, 0.25f },
        { "lenBandAnything", 10.0f, 0.1f },
        { "bandMode", 1.0f, 0.0f },
        { "bandMode", 0.0f, 1.0f },
        { "bypass", 0.0f, 1.0f },
        { "bypass", 1.0f, 0.0f },
        { "threshold", -12.0f, -12.0f },
        { "inputGain", 6.0f, 6.0f },
        { "xoverLow", 800.0f, 800.0f },
        { "soloBand1", 1.0f, 1.0f },
        { "Mix", 50.0f, 50.0f },
        { "transband1", 20.0f, 20.0f },
        { "bypassed", 1.0f, 1.0f },
        { "", 3.0f, 3.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (belro::convertLegacyValue (c.id, c.value), c.expected) << c.id << " " << c.value;
}

TEST (ConvertLegacyValue, scalesInSinglePrecision)
{
    for (float percent : { 1.0f, 33.0f, 99.9f, -57.0f })
        EXPECT_EQ (belro::convertLegacyValue ("mix", percent), percent * 0.01f) << percent;
}

//==============================================================================
TEST_F (StateChunkTest, aChunkIsJucesXmlLayoutMarkedWithSchemaTwo)
{
    const auto chunk = save (processor);
    ASSERT_GT (chunk.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (readLittleEndian32 (chunk, 4), chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (chunk.getData()) + 8),
                             (size_t) readLittleEndian32 (chunk, 4));
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    EXPECT_EQ (xml->getIntAttribute ("belroStateSchema"), 2);
    EXPECT_EQ (xml->getNumChildElements(), 29);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
}

TEST_F (StateChunkTest, savedValuesAreInRealUnits)
{
    setParameter (processor, "xoverLow", 1200.0f);
    setParameter (processor, "threshold", -18.0f);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (save (processor).getData(), (int) save (processor).getSize());
    ASSERT_NE (xml, nullptr);

    std::map<juce::String, double> stored;
    for (auto* child : xml->getChildIterator())
        stored[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");

    EXPECT_NEAR (stored["xoverLow"], 1200.0, 0.01);
    EXPECT_NEAR (stored["threshold"], -18.0, 0.001);
    EXPECT_EQ (stored["bypass"], 1.0);
    EXPECT_EQ (stored["clipMode"], 1.0);
}

TEST_F (StateChunkTest, aFreshInstanceRoundTripsIntoAnotherUnconverted)
{
    BelroAudioProcessor source;
    const auto chunk = save (source);

    moveEveryParameter (processor);
    load (chunk);

    EXPECT_EQ (allValues (processor), allValues (source));
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("belroStateSchema"), 2);
}

TEST_F (StateChunkTest, everyMovedParameterRoundTripsExactly)
{
    BelroAudioProcessor source;
    moveEveryParameter (source);
    const auto chunk = save (source);

    load (chunk);

    const auto loaded = allValues (processor);
    EXPECT_EQ (loaded, allValues (source));
    for (auto* parameter : parameters (processor))
        EXPECT_NE (parameter->getValue(), parameter->getDefaultValue()) << parameter->paramID;
}

TEST_F (StateChunkTest, aLegacyChunkIsConvertedToTodaysUnits)
{
    load (chunkFrom ("<PARAMS>" + legacyParams + "</PARAMS>"));

    EXPECT_FLOAT_EQ (valueOf ("mix"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf ("transSingle"), -1.0f);
    EXPECT_FLOAT_EQ (valueOf ("lenBand2"), 0.25f);
    EXPECT_EQ (valueOf ("bandMode"), 0.0f);
    EXPECT_EQ (valueOf ("bypass"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf ("threshold"), -12.0f);
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("belroStateSchema"), 2);
}

TEST_F (StateChunkTest, aSchemaTwoChunkIsTakenAsItStandsAndClamped)
{
    load (chunkFrom (R"(<PARAMS belroStateSchema="2">)" + legacyParams + "</PARAMS>"));

    EXPECT_EQ (valueOf ("mix"), 1.0f);
    EXPECT_EQ (valueOf ("transSingle"), -1.0f);
    EXPECT_FLOAT_EQ (valueOf ("lenBand2"), 1.0f);
    EXPECT_EQ (valueOf ("bandMode"), 1.0f);
    EXPECT_EQ (valueOf ("bypass"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf ("threshold"), -12.0f);
}

TEST_F (StateChunkTest, aSchemaAboveTwoIsLoadedUnconvertedAndStoredBackAsTwo)
{
    load (chunkFrom (R"(<PARAMS belroStateSchema="7"><PARAM id="mix" value="0.3"/><PARAM id="bandMode" value="1"/></PARAMS>)"));

    EXPECT_FLOAT_EQ (valueOf ("mix"), 0.3f);
    EXPECT_EQ (valueOf ("bandMode"), 1.0f);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (save (processor).getData(), (int) save (processor).getSize());
    EXPECT_EQ (xml->getIntAttribute ("belroStateSchema"), 2);
}

TEST_F (StateChunkTest, legacyRootAttributesAreConvertedAndOthersLeftAlone)
{
    struct Attribute
    {
        const char* name;
        double stored, expected;
    };

    const Attribute attributes[] {
        { "mix", 50.0, 0.5 },
        { "nyc", 40.0, 0.4 },
        { "transSingle", 30.0, 0.3 },
        { "lenSingle", -20.0, -0.2 },
        { "bandMode", 1.0, 0.0 },
        { "bypass", 0.0, 1.0 },
        { "transBand1", 10.0, 0.1 },
        { "lenBand1", 90.0, 0.9 },
        { "transBand2", -10.0, -0.1 },
        { "lenBand2", 5.0, 0.05 },
        { "transBand3", 100.0, 1.0 },
        { "lenBand3", -100.0, -1.0 },
        { "threshold", -12.0, -12.0 },
        { "inputGain", 40.0, 40.0 },
        { "transBand4", 50.0, 50.0 },
    };

    juce::XmlElement root ("PARAMS");
    root.setAttribute ("belroStateSchema", 1);
    for (const auto& a : attributes)
        root.setAttribute (a.name, a.stored);

    load (chunkFrom (root));

    const auto& state = processor.apvts.state;
    for (const auto& a : attributes)
        EXPECT_NEAR ((double) state.getProperty (a.name), a.expected, 1.0e-6) << a.name;
}

TEST_F (StateChunkTest, legacyParamChildrenAreConvertedUnknownIdsKeptAndOtherChildrenDropped)
{
    setParameter (processor, "nyc", 0.25f);
    load (chunkFrom (R"(<PARAMS>
                          <OTHER id="nyc" value="40"/>
                          <PARAM id="unknownKnob" value="50"/>
                          <PARAM id="mix" value="20"/>
                        </PARAMS>)"));

    const auto& state = processor.apvts.state;
    EXPECT_FALSE (state.getChildWithName ("OTHER").isValid());
    EXPECT_FLOAT_EQ (valueOf ("nyc"), 0.25f);

    const auto unknown = state.getChildWithProperty ("id", "unknownKnob");
    ASSERT_TRUE (unknown.isValid());
    EXPECT_EQ ((double) unknown.getProperty ("value"), 50.0);

    EXPECT_FLOAT_EQ (valueOf ("mix"), 0.2f);
}

// The tree state binds a parameter to a child of any type with its id, the last one it meets;
// the loader keeps the first PARAM child of each id and nothing else.
TEST_F (StateChunkTest, onlyTheFirstParamChildOfEachIdSetsItsParameter)
{
    struct Case
    {
        const char* name;
        const char* children;
        float expected;
    };

    constexpr float before = 5000.0f;
    const Case cases[] {
        { "children of other types only", R"(<P id="xoverHigh"/><R id="xoverHigh" value="269.1111"/>)", before },
        { "another type after the parameter's child", R"(<PARAM id="xoverHigh" value="3000"/><R id="xoverHigh" value="269.1111"/>)", 3000.0f },
        { "another type before the parameter's child", R"(<R id="xoverHigh" value="269.1111"/><PARAM id="xoverHigh" value="3000"/>)", 3000.0f },
        { "another type without a value after it", R"(<PARAM id="xoverHigh" value="3000"/><P id="xoverHigh"/>)", 3000.0f },
        { "two parameter children", R"(<PARAM id="xoverHigh" value="3000"/><PARAM id="xoverHigh" value="269.1111"/>)", 3000.0f },
    };

    for (const auto& c : cases)
        for (const juce::String schema : { "", " belroStateSchema=\"2\"" })
        {
            const auto name = juce::String (c.name) + (schema.isEmpty() ? ", legacy" : "");
            setParameter (processor, "xoverHigh", before);
            load (rawChunk (("<PARAMS" + schema + ">" + c.children + "</PARAMS>").toStdString()));

            auto* parameter = processor.apvts.getParameter ("xoverHigh");
            EXPECT_NEAR (valueOf ("xoverHigh"), c.expected, 0.01f) << name;
            EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 (valueOf ("xoverHigh"))) << name;

            const auto saved = save (processor);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (xml, nullptr) << name;
            juce::StringArray ids;
            for (const auto* child : xml->getChildIterator())
            {
                EXPECT_EQ (child->getTagName(), "PARAM") << name;
                EXPECT_TRUE (ids.addIfNotAlreadyThere (child->getStringAttribute ("id"))) << name << ": " << child->getStringAttribute ("id");
            }

            load (saved);
            EXPECT_EQ (save (processor), saved) << name;
        }
}

TEST_F (StateChunkTest, parametersMissingFromTheChunkKeepTheirValues)
{
    setParameter (processor, "xoverHigh", 5000.0f);
    setParameter (processor, "soloBand3", 1.0f);

    load (chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.25"/></PARAMS>)"));

    EXPECT_FLOAT_EQ (valueOf ("mix"), 0.25f);
    EXPECT_NEAR (valueOf ("xoverHigh"), 5000.0f, 0.01f);
    EXPECT_EQ (valueOf ("soloBand3"), 1.0f);
}

TEST_F (StateChunkTest, aValueThatIsNotANumberLeavesItsParameterAsItWas)
{
    setParameter (processor, "xoverLow", 300.0f);
    setParameter (processor, "bypass", 0.0f);
    setParameter (processor, "mix", 0.9f);

    for (const char* schema : { "1", "2" })
    {
        load (chunkFrom ("<PARAMS belroStateSchema=\"" + juce::String (schema) + R"("><PARAM id="xoverLow" value="nan"/>
                             <PARAM id="bypass" value="NaN"/><PARAM id="mix" value="-nan"/><PARAM id="nyc" value="0.5"/></PARAMS>)"));

        EXPECT_NEAR (valueOf ("xoverLow"), 300.0f, 0.01f) << schema;
        EXPECT_EQ (valueOf ("bypass"), 0.0f) << schema;
        EXPECT_FLOAT_EQ (valueOf ("mix"), 0.9f) << schema;
        EXPECT_FLOAT_EQ (valueOf ("nyc"), schema[0] == '1' ? 0.005f : 0.5f) << schema;
    }
}

TEST_F (StateChunkTest, aLegacyRootAttributeThatIsNotANumberSurvivesTheNextSave)
{
    load (chunkFrom (R"(<PARAMS nyc="nan" mix="40"><PARAM id="mix" value="-nan"/></PARAMS>)"));

    const auto xml = juce::AudioProcessor::getXmlFromBinary (save (processor).getData(), (int) save (processor).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (std::isnan (xml->getDoubleAttribute ("nyc")));
    EXPECT_NEAR (xml->getDoubleAttribute ("mix"), 0.4, 1.0e-6);
}

TEST_F (StateChunkTest, infiniteValuesAreClampedToTheRange)
{
    load (chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="inputGain" value="inf"/><PARAM id="outputGain" value="-inf"/></PARAMS>)"));

    const auto& inputRange = processor.apvts.getParameterRange ("inputGain");
    EXPECT_EQ (valueOf ("inputGain"), inputRange.end);
    EXPECT_EQ (valueOf ("outputGain"), processor.apvts.getParameterRange ("outputGain").start);
}

TEST_F (StateChunkTest, theRootNameIsComparedIgnoringCase)
{
    const std::pair<const char*, bool> cases[] {
        { "PARAMS", true }, { "params", true }, { "Params", true }, { "PARAMETERS", false }, { "BelroPreset", false }, { "PARAM", false }
    };

    for (auto [tag, accepted] : cases)
    {
        setParameter (processor, "mix", 1.0f);
        load (chunkFrom ("<" + juce::String (tag) + R"( belroStateSchema="2"><PARAM id="mix" value="0.4"/></)" + tag + ">"));
        EXPECT_FLOAT_EQ (valueOf ("mix"), accepted ? 0.4f : 1.0f) << tag;
    }
}

TEST_F (StateChunkTest, unreadableChunksLeaveTheStateUntouched)
{
    const std::string validText (R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.1"/><PARAM id="nyc" value="0.9"/></PARAMS>)");
    const auto valid = rawChunk (validText);
    const auto* validBytes = static_cast<const char*> (valid.getData());
    const std::string garbage ("not a chunk at all, just text");

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "four bytes", juce::MemoryBlock (validBytes, 4) },
        { "header only", juce::MemoryBlock (validBytes, 8) },
        { "wrong magic", rawChunk (validText, xmlMagic + 1) },
        { "zero length", rawChunk (validText, xmlMagic, 0) },
        { "negative length", rawChunk (validText, xmlMagic, -5) },
        { "XML cut in the middle", juce::MemoryBlock (validBytes, valid.getSize() / 2) },
        { "plain text", juce::MemoryBlock (garbage.data(), garbage.size()) },
        { "text that is not XML", rawChunk (garbage) },
        { "mismatched tags", rawChunk (R"(<PARAMS><PARAM id="mix" value="0.1"></PARAMS>)") },
        { "text that is not UTF-8", rawChunk ("<PARAMS belroStateSchema=\"2\"><PARAM id=\"mix\" value=\"0.1\"/>\xf5") },
        { "processing instruction inside the root", rawChunk ("<PARAMS belroStateSchema=\"2\"><PARAM id=\"mix\" value=\"0.1\"/><?pi x?> text</PARAMS>") },
        { "UTF-8 cut inside a character", rawChunk ("<PARAMS belroStateSchema=\"2\"><PARAM id=\"mix\" value=\"0.1\"/></PARAMS>\xe2\x82") },
        { "entity that refers to itself", rawChunk (R"(<!DOCTYPE PARAMS [<!ENTITY a "&&a;">]><PARAMS v="&a;"/>)") },
        { "document type before the root", rawChunk (R"(<!DOCTYPE PARAMS><PARAMS belroStateSchema="2"><PARAM id="mix" value="0.1"/></PARAMS>)") },
        { "comment inside the root", rawChunk (R"(<PARAMS belroStateSchema="2"><!-- x --><PARAM id="mix" value="0.1"/></PARAMS>)") },
        { "character data section", rawChunk (R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.1"/><![CDATA[x]]></PARAMS>)") },
        { "hexadecimal reference without digits", rawChunk (R"(<PARAMS nyc="n0n"><PARAM id="mix" value="-nan"/&#x></PARAMS>)") },
        { "hexadecimal reference at the end", rawChunk (R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.1"/></PARAMS>&#x)") },
        { "decimal reference without its semicolon", rawChunk (R"(<PARAMS belroStateSchema="2" a="&#65"><PARAM id="mix" value="0.1"/></PARAMS>)") },
        { "reference of thirteen digits", rawChunk (R"(<PARAMS belroStateSchema="2" a="&#1234567890123;"><PARAM id="mix" value="0.1"/></PARAMS>)") },
        { "entity that is not declared", rawChunk (R"(<PARAMS belroStateSchema="2" a="&nbsp;"><PARAM id="mix" value="0.1"/></PARAMS>)") },
        { "bare ampersand", rawChunk (R"(<PARAMS belroStateSchema="2" a="R&B"><PARAM id="mix" value="0.1"/></PARAMS>)") },
        { "base64 attribute repeated as text and as binary", rawChunk (R"(<PARAMS belroStateSchema="2" base64:x="abc" base64:x="3.AAAA"><PARAM id="mix" value="0.1"/></PARAMS>)") },
        { "nesting 3000 levels deep", rawChunk (nested (3000)) },
        { "nesting nine levels deep", rawChunk (nested (9)) },
        { "text beyond 64 KiB", rawChunk (withRootProperties (2, 70 * 1024)) },
        { "65 root properties", rawChunk (withRootProperties (65, 4)) },
        { "100000 root properties", rawChunk (withRootProperties (100000, 4)) },
        { "257 children", rawChunk (withChildren (257)) },
    };

    setParameter (processor, "mix", 0.7f);
    setParameter (processor, "nyc", 0.2f);
    processor.apvts.state.setProperty ("guiScale", 2, nullptr);
    const auto before = stateText();

    for (const auto& [name, chunk] : cases)
    {
        load (chunk);
        EXPECT_EQ (stateText(), before) << name;
        EXPECT_FLOAT_EQ (valueOf ("mix"), 0.7f) << name;
    }

    load (valid);
    EXPECT_FLOAT_EQ (valueOf ("mix"), 0.1f);
}

// Each of these once ended the host: by overflowing the stack in JUCE's recursive XML reader, by
// looping or expanding without end, or by reading past the end of the text.
TEST_F (StateChunkTest, hostileChunksChangeNothingOnAHostSizedStack)
{
    const std::pair<const char*, std::string> cases[] {
        { "stray quote before deep nesting", belro::test::strayQuoteBeforeDeepNesting() },
        { "close tags in the declaration before deep nesting", belro::test::closeTagsInDeclarationBeforeDeepNesting() },
        { "nesting 3000 levels deep", nested (3000) },
        { "entity that refers to itself", R"(<!DOCTYPE PARAMS [<!ENTITY a "&&a;">]><PARAMS v="&a;"/>)" },
        { "processing instruction inside the root", R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.1"/><?pi x?> text</PARAMS>)" },
        { "hexadecimal reference without digits", R"(<PARAMS nyc="n0n"><PARAM id="mix" value="-nan"/&#x></PARAMS>)" },
        { "text that is not UTF-8", "<PARAMS><PARAM id=\"mix\" value=\"0.5\xf5" },
    };

    setParameter (processor, "mix", 0.7f);
    const auto before = stateText();

    for (const auto& [name, text] : cases)
    {
        const auto chunk = rawChunk (text);
        ASSERT_LE (chunk.getSize(), 64u * 1024u + 9u) << name;
        belro::test::runOnHostSizedStack ([&]
                                          { load (chunk); });
        EXPECT_EQ (stateText(), before) << name;
    }
}

TEST_F (StateChunkTest, chunksWithinTheBoundsLoad)
{
    const std::pair<const char*, std::string> cases[] {
        { "nesting eight levels deep", nested (8) },
        { "64 root properties", withRootProperties (64, 4) },
        { "text just under 64 KiB", withRootProperties (2, 60 * 1024) },
        { "256 children", withChildren (256) },
        { "'>' and '<' inside a quoted value", R"(<PARAMS belroStateSchema="2" note="a<b>c" other='<<<'><PARAM id="mix" value="0.1"/></PARAMS>)" },
        { "well-formed references", R"(<PARAMS belroStateSchema="2" note="&amp;&lt;&gt;&quot;&apos;&#65;&#x1F600;&#X41;"><PARAM id="mix" value="0.1"/></PARAMS>)" },
    };

    for (const auto& [name, text] : cases)
    {
        setParameter (processor, "mix", 0.7f);
        load (rawChunk (text));
        EXPECT_FLOAT_EQ (valueOf ("mix"), 0.1f) << name;
    }
}

TEST_F (StateChunkTest, ourOwnChunkIsFarInsideTheBounds)
{
    processor.apvts.state.setProperty ("guiScale", 2, nullptr);
    moveEveryParameter (processor);
    const auto chunk = save (processor);

    EXPECT_LT (chunk.getSize(), 64 * 1024 / 8);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_LE (xml->getNumAttributes(), 64 / 8);
    EXPECT_LE (xml->getNumChildElements(), 256 / 8);
}

TEST_F (StateChunkTest, aRefusedHugeChunkLeavesNothingForLaterSaves)
{
    const auto before = save (processor);
    load (rawChunk (withRootProperties (100000, 4)));
    EXPECT_EQ (save (processor), before);
}

TEST_F (StateChunkTest, guiScaleIsCarriedThroughAndDroppedWhenAbsent)
{
    load (chunkFrom (R"(<PARAMS belroStateSchema="2" guiScale="2"><PARAM id="mix" value="0.5"/></PARAMS>)"));
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("guiScale"), 2);

    BelroAudioProcessor other;
    other.setStateInformation (save (processor).getData(), (int) save (processor).getSize());
    EXPECT_EQ ((int) other.apvts.state.getProperty ("guiScale"), 2);

    load (chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.5"/></PARAMS>)"));
    EXPECT_FALSE (processor.apvts.state.hasProperty ("guiScale"));
}

TEST_F (StateChunkTest, loadingLeavesThePresetNameAlone)
{
    const auto name = processor.presetManager.getCurrentPresetName();
    load (chunkFrom ("<PARAMS>" + legacyParams + "</PARAMS>"));
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), name);
}

TEST_F (StateChunkTest, theAudioThreadHearsTheLoadedValuesOnTheNextBlock)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    ASSERT_FALSE (processor.snapshot.multiBand.load());

    load (chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="bandMode" value="0"/><PARAM id="threshold" value="-9"/></PARAMS>)"));
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_TRUE (processor.snapshot.multiBand.load());
    EXPECT_FLOAT_EQ (processor.snapshot.threshold.load(), -9.0f);
}
} // namespace

namespace
{
// Counts the host notifications of each parameter, as a VST3 wrapper would forward them.
struct NotificationCounter : juce::AudioProcessorListener
{
    std::map<int, int> changes;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

class ExactRestoreTest : public StateChunkTest, public ::testing::WithParamInterface<int>
{
protected:
    // Random normalised values, off the step grid for switches and choices too, as a validator sets them.
    void setRandomValues (juce::Random& random)
    {
        for (auto* parameter : parameters (processor))
            parameter->setValueNotifyingHost (random.nextFloat());
    }
};

TEST_P (ExactRestoreTest, everyStoredParameterComesBackAsTheNormalisedFormOfItsValue)
{
    juce::Random random (GetParam());
    setRandomValues (random);
    const auto chunk = save (processor);
    const auto saved = allValues (processor);

    setRandomValues (random);
    std::map<juce::String, float> normalisedBefore;
    for (auto* parameter : parameters (processor))
        normalisedBefore[parameter->paramID] = parameter->getValue();
    NotificationCounter counter;
    processor.addListener (&counter);
    load (chunk);
    processor.removeListener (&counter);

    for (auto* parameter : parameters (processor))
    {
        const auto& id = parameter->paramID;
        EXPECT_EQ (valueOf (id), saved.at (id)) << id;
        EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 (saved.at (id))) << id;
        if (parameter->getValue() != normalisedBefore.at (id))
            EXPECT_GE (counter.changes[parameter->getParameterIndex()], 1) << id << " moved without telling the host";
    }
}

TEST_P (ExactRestoreTest, restoringTheStateAParameterAlreadyHoldsSendsNothing)
{
    juce::Random random (GetParam());
    setRandomValues (random);
    load (save (processor));

    NotificationCounter counter;
    processor.addListener (&counter);
    load (save (processor));
    processor.removeListener (&counter);

    for (auto* parameter : parameters (processor))
        EXPECT_EQ (counter.changes[parameter->getParameterIndex()], 0) << parameter->paramID;
}

TEST_P (ExactRestoreTest, aParameterTheChunkOmitsKeepsItsValueUntouched)
{
    juce::Random random (GetParam());
    setRandomValues (random);
    auto* bypass = processor.apvts.getParameter ("bypass");
    const float offGrid = bypass->getValue();

    load (chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.5"/></PARAMS>)"));
    EXPECT_EQ (bypass->getValue(), offGrid);
}

INSTANTIATE_TEST_SUITE_P (Seeds, ExactRestoreTest, ::testing::Values (1, 7, 42, 1234, 98765));
} // namespace

namespace
{
// What a project does over the years: the chunk is loaded, saved with the project, and loaded
// again. The second load must give what the first gave.
TEST_F (StateChunkTest, aLoadedChunkSavedAndLoadedAgainGivesTheSameParameters)
{
    const std::pair<const char*, std::string> cases[] {
        { "two children for one parameter", R"(<PARAMS belroStateSchema="2"><PARAM id="nyc" value="0.0"/><PARAM id="nyc" value="0.5"/><PARAM id="mix" value="0.3"/></PARAMS>)" },
        { "two legacy children for one parameter", R"(<PARAMS belroStateSchema="1"><PARAM id="nyc" value="50.0"/><PARAM id="nyc" value="20.0"/></PARAMS>)" },
        { "a value given twice", R"(<PARAMS belroStateSchema="2"><PARAM id="nyc" value="0.1" value="0.4"/></PARAMS>)" },
        { "an id given twice", R"(<PARAMS belroStateSchema="2"><PARAM id="nyc" id="mix" value="0.4"/></PARAMS>)" },
        { "a root property given twice", R"(<PARAMS belroStateSchema="1" belroStateSchema="2"><PARAM id="nyc" value="0.4"/></PARAMS>)" },
    };

    auto expectStable = [this] (const juce::MemoryBlock& chunk, const juce::String& name)
    {
        BelroAudioProcessor first;
        first.setStateInformation (chunk.getData(), (int) chunk.getSize());
        const auto afterFirstLoad = allValues (first);

        BelroAudioProcessor second;
        const auto saved = save (first);
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (allValues (second), afterFirstLoad) << name;
    };

    for (const auto& [name, text] : cases)
        expectStable (rawChunk (text), name);

    // The fuzzer's seeds, among them chunks it found that once changed on the second load.
    const auto corpus = juce::File (BELRO_SOURCE_DIR).getChildFile ("fuzz/corpus/StateChunkFuzzer");
    int seeds = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (corpus, false, "*.chunk"))
    {
        juce::MemoryBlock chunk;
        ASSERT_TRUE (entry.getFile().loadFileAsData (chunk));
        expectStable (chunk, entry.getFile().getFileName());
        ++seeds;
    }
    EXPECT_GT (seeds, 30);
}
} // namespace
