#include "HostileChunks.h"
#include "processor/StateXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
constexpr juce::uint32 xmlMagic = 0x21324356;

juce::MemoryBlock rawChunk (const std::string& text, juce::uint32 magic = xmlMagic, std::optional<int> storedLength = {})
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (storedLength.value_or ((int) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock chunkOfText (const juce::String& text)
{
    const auto bytes = text.toStdString();
    return rawChunk (bytes);
}

juce::ValueTree read (const juce::MemoryBlock& chunk)
{
    return belro::readStateChunk (chunk.getData(), (int) chunk.getSize());
}

// Only for chunks inside the grammar, which JUCE's reader gets through safely.
juce::ValueTree readByJuce (const juce::MemoryBlock& chunk)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Equivalent trees, and the same order of properties and children and the same kind of value
// (text or binary), which equivalence alone does not show.
void expectSameTree (const juce::ValueTree& actual, const juce::ValueTree& expected, const std::string& name)
{
    ASSERT_TRUE (actual.isValid()) << name;
    ASSERT_TRUE (expected.isValid()) << name;
    EXPECT_TRUE (actual.isEquivalentTo (expected)) << name;
    EXPECT_EQ (actual.toXmlString(), expected.toXmlString()) << name;
}

std::string nestedElements (int depth, const std::string& innermost = {})
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    text += innermost;
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

std::string withAttributes (int count)
{
    std::string text ("<PARAMS");
    for (int i = 0; i < count; ++i)
        text += " p" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return text + "/>";
}

std::string withChildren (int count)
{
    std::string text ("<PARAMS>");
    for (int i = 0; i < count; ++i)
        text += "<PARAM/>";
    return text + "</PARAMS>";
}

// A root whose one attribute fills the document to the given size.
std::string ofSize (size_t size)
{
    const std::string frame ("<PARAMS v=\"\"/>");
    return "<PARAMS v=\"" + std::string (size - frame.size(), 'x') + "\"/>";
}

// A tree with every kind of content a chunk can carry: text with the characters the writer
// escapes, text beyond ASCII, control characters, line breaks, binary data, and children.
juce::ValueTree treeWithEveryKindOfContent()
{
    juce::ValueTree root ("PARAMS");
    root.setProperty ("belroStateSchema", 2, nullptr);
    root.setProperty ("markup", "a & b < c > d \" e ' f", nullptr);
    root.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")), nullptr);
    root.setProperty ("controls", juce::String ("tab\there\r\nline\x01\x1f\x7f"), nullptr);
    root.setProperty ("empty", "", nullptr);
    root.setProperty ("blob", juce::MemoryBlock ("\x00\x01\xff binary", 10), nullptr);
    root.setProperty ("a.b-c_d:e", 1.5, nullptr);

    juce::ValueTree inner ("GROUP");
    inner.setProperty ("id", "inner", nullptr);
    inner.appendChild (juce::ValueTree ("LEAF", { { "value", "-0.25" } }), nullptr);
    inner.appendChild (juce::ValueTree ("LEAF"), nullptr);
    root.appendChild (juce::ValueTree ("PARAM", { { "id", "mix" }, { "value", 0.5 } }), nullptr);
    root.appendChild (inner, nullptr);
    return root;
}

//==============================================================================
TEST (StateXmlReader, readsEveryFormOfJucesWriterBackIntoTheTreeItWasMadeFrom)
{
    const auto tree = treeWithEveryKindOfContent();
    const auto xml = tree.createXml();

    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (*xml, written);
    expectSameTree (read (written), tree, "the chunk writer of this version");

    auto format = [] (int lineWrapLength, const char* newLine)
    {
        juce::XmlElement::TextFormat f;
        f.lineWrapLength = lineWrapLength;
        f.newLineChars = newLine;
        return f;
    };

    const std::pair<const char*, juce::String> forms[] {
        { "multi-line with the declaration", xml->toString() },
        { "single line without a declaration", xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) },
        { "multi-line without a declaration", xml->toString (juce::XmlElement::TextFormat().withoutHeader()) },
        { "attributes wrapped onto lines of their own", xml->toString (format (10, "\r\n")) },
        { "line feeds only", xml->toString (format (60, "\n")) },
    };

    for (const auto& [name, text] : forms)
        expectSameTree (read (chunkOfText (text)), tree, name);
}

TEST (StateXmlReader, documentsInsideTheGrammarGiveTheTreeJucesReaderGives)
{
    const std::pair<const char*, std::string> cases[] {
        { "a bare root", "<PARAMS/>" },
        { "a root opened and closed", "<PARAMS></PARAMS>" },
        { "the default declaration", R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMS/>)" },
        { "a declaration without an encoding", R"(<?xml version="1.0"?><PARAMS/>)" },
        { "a declaration in single quotes and lower case", R"(<?xml version='1.0' encoding='utf-8' ?>)"
                                                           "\n<PARAMS/>" },
        { "whitespace inside tags", "<PARAMS\r\n  a = \"1\"\tb='2' ><PARAM\n/></PARAMS\n>\r\n" },
        { "values with quotes of the other kind", R"(<PARAMS a='say "hi"' b="it's"/>)" },
        { "'<' and '>' unescaped inside values", R"(<PARAMS note="a<b>c" other='<<<'/>)" },
        { "text beyond ASCII unescaped inside a value", "<PARAMS v=\"caf\xc3\xa9 \xf0\x9f\x98\x80\"/>" },
        { "every reference form", R"(<PARAMS v="&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#X43;&#x1F600;&#0000000065;&#x0010FFFF;&#13;&#10;"/>)" },
        { "names with every name character", R"(<a:b.c-d_e Z9:.-_="1" _x="2" :y="3"/>)" },
        { "a base64 attribute that is not base64", R"(<PARAMS base64:v="not base64"/>)" },
        { "children after whitespace of every kind", "<PARAMS>\r\n\t <A/> \n<B x=\"1\"></B>\t</PARAMS>" },
        { "a name closed after its children", "<PARAMS><A><B/><C/></A><A/></PARAMS>" },
    };

    for (const auto& [name, text] : cases)
    {
        const auto chunk = rawChunk (text);
        expectSameTree (read (chunk), readByJuce (chunk), name);
    }
}

TEST (StateXmlReader, resolvesReferencesAndKeepsEveryOtherCharacterOfAValue)
{
    const std::pair<const char*, const char*> cases[] {
        { "&amp;&lt;&gt;&quot;&apos;", "&<>\"'" },
        { "&#65;&#x42;&#X43;&#0068;", "ABCD" },
        { "&#233;&#x20AC;&#128512;", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" },
        { "&#13;&#10;&#9;&#1;", "\r\n\t\x01" },
        { "a<b>c'd", "a<b>c'd" },
        { "caf\xc3\xa9", "caf\xc3\xa9" },
        { "", "" },
    };

    for (const auto& [written, expected] : cases)
    {
        const auto tree = read (rawChunk ("<PARAMS v=\"" + std::string (written) + "\"/>"));
        ASSERT_TRUE (tree.isValid()) << written;
        EXPECT_EQ (tree.getProperty ("v").toString(), juce::String (juce::CharPointer_UTF8 (expected))) << written;
    }
}

TEST (StateXmlReader, keepsJucesHeaderRules)
{
    const std::string text ("<PARAMS v=\"1\"/>");
    const auto valid = rawChunk (text);
    const auto* bytes = static_cast<const char*> (valid.getData());

    EXPECT_TRUE (read (valid).isValid());
    EXPECT_FALSE (read (juce::MemoryBlock (bytes, 8)).isValid());
    EXPECT_FALSE (belro::readStateChunk (nullptr, 100).isValid());
    EXPECT_FALSE (read (rawChunk (text, xmlMagic ^ 0x100)).isValid());
    EXPECT_FALSE (read (rawChunk (text, xmlMagic, 0)).isValid());
    EXPECT_FALSE (read (rawChunk (text, xmlMagic, -1)).isValid());

    // At most the stored length is read, and at most what the chunk holds: text up to its zero byte.
    EXPECT_EQ (read (rawChunk (text + "anything after", xmlMagic, (int) text.size())).getProperty ("v"), "1");
    EXPECT_EQ (read (rawChunk (text, xmlMagic, 1 << 30)).getProperty ("v"), "1");
    EXPECT_EQ (read (rawChunk (text + std::string (1, '\0') + "anything after")).getProperty ("v"), "1");
    EXPECT_FALSE (read (juce::MemoryBlock (bytes, valid.getSize() - 3)).isValid());
}

TEST (StateXmlReader, theBoundsArePartOfTheGrammar)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    };

    const Case cases[] {
        { "eight levels", nestedElements (8), true },
        { "nine levels", nestedElements (9), false },
        { "seven levels and an empty element below", nestedElements (7, "<leaf/>"), true },
        { "eight levels and an empty element below", nestedElements (8, "<leaf/>"), false },
        { "64 attributes", withAttributes (64), true },
        { "65 attributes", withAttributes (65), false },
        { "256 children", withChildren (256), true },
        { "257 children", withChildren (257), false },
        { "text of 64 KiB", ofSize (64 * 1024), true },
        { "text of 64 KiB and a byte", ofSize (64 * 1024 + 1), false },
    };

    for (const auto& c : cases)
    {
        const auto chunk = rawChunk (c.text);
        const auto tree = read (chunk);
        EXPECT_EQ (tree.isValid(), c.accepted) << c.name;
        if (c.accepted)
            expectSameTree (tree, readByJuce (chunk), c.name);
    }
}

TEST (StateXmlReader, documentsOutsideTheGrammarAreRefusedOnAHostSizedStack)
{
    const auto validBase64 = juce::MemoryBlock ("ab", 2).toBase64Encoding().toStdString();

    const std::pair<const char*, std::string> cases[] {
        { "stray quote before deep nesting", belro::test::strayQuoteBeforeDeepNesting() },
        { "close tags in the declaration before deep nesting", belro::test::closeTagsInDeclarationBeforeDeepNesting() },
        { "nesting 3000 levels deep", nestedElements (3000) },
        { "nothing", "" },
        { "only whitespace", " \r\n" },
        { "only a declaration", R"(<?xml version="1.0" encoding="UTF-8"?>)" },
        { "whitespace before the declaration", R"( <?xml version="1.0"?><PARAMS/>)" },
        { "a byte order mark", "\xef\xbb\xbf<PARAMS/>" },
        { "a close tag inside the declaration", R"(<?xml version="1.0" </a> encoding="UTF-8"?><PARAMS/>)" },
        { "a declaration of another version", R"(<?xml version="1.1"?><PARAMS/>)" },
        { "a declaration of another encoding", R"(<?xml version="1.0" encoding="ISO-8859-1"?><PARAMS/>)" },
        { "a declaration with a standalone flag", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><PARAMS/>)" },
        { "a declaration not closed", R"(<?xml version="1.0" encoding="UTF-8"<PARAMS/>)" },
        { "another processing instruction", R"(<?xml-stylesheet href="a"?><PARAMS/>)" },
        { "a second declaration", R"(<?xml version="1.0"?><?xml version="1.0"?><PARAMS/>)" },
        { "a processing instruction inside the root", "<PARAMS><?pi x?> text</PARAMS>" },
        { "a document type", "<!DOCTYPE PARAMS><PARAMS/>" },
        { "an entity that refers to itself", R"(<!DOCTYPE PARAMS [<!ENTITY a "&&a;">]><PARAMS v="&a;"/>)" },
        { "a comment", "<PARAMS><!-- x --></PARAMS>" },
        { "a comment before the root", "<!-- x --><PARAMS/>" },
        { "character data", "<PARAMS><![CDATA[x]]></PARAMS>" },
        { "text inside an element", "<PARAMS>text</PARAMS>" },
        { "a reference between elements", "<PARAMS>&lt;a/&gt;</PARAMS>" },
        { "text after the root", "<PARAMS/>x" },
        { "a second root", "<PARAMS/><PARAMS/>" },
        { "a root never closed", "<PARAMS>" },
        { "a root cut inside its tag", "<PARAMS a=\"1\"" },
        { "an end tag of another name", "<PARAMS><A></B></PARAMS>" },
        { "an end tag of a name that only begins the same", "<PARAMS></PARAM>" },
        { "an end tag with attributes", "<PARAMS></PARAMS a=\"1\">" },
        { "an end tag without an element", "</PARAMS>" },
        { "space after '<'", "< PARAMS/>" },
        { "space inside '/>'", "<PARAMS / >" },
        { "a name that begins with a digit", "<1PARAMS/>" },
        { "an attribute name that begins with '-'", "<PARAMS -a=\"1\"/>" },
        { "a name beyond ASCII", "<PARAMS caf\xc3\xa9=\"1\"/>" },
        { "a repeated attribute", R"(<PARAMS v="1" v="2"/>)" },
        { "a base64 attribute naming another attribute", "<PARAMS v=\"1\" base64:v=\"" + validBase64 + "\"/>" },
        { "a base64 attribute repeated as text, then as binary", R"(<PARAMS base64:x="abc" base64:x="3.AAAA"/>)" },
        { "a base64 attribute repeated as binary, then as text", R"(<PARAMS base64:x="3.AAAA" base64:x="abc"/>)" },
        { "a base64 attribute with no name", "<PARAMS base64:=\"" + validBase64 + "\"/>" },
        { "a base64 count with a sign", R"(<PARAMS base64:v="-4.9e39172760009766"/>)" },
        { "a base64 count far beyond its characters", R"(<PARAMS base64:v="999999999.AAAA"/>)" },
        { "a base64 count one beyond its characters", "<PARAMS base64:v=\"3" + validBase64.substr (1) + "\"/>" },
        { "a base64 count with a leading zero", "<PARAMS base64:v=\"0" + validBase64 + "\"/>" },
        { "a base64 character outside the alphabet", "<PARAMS base64:v=\"" + validBase64.substr (0, validBase64.size() - 1) + "/\"/>" },
        { "attributes without space between them", R"(<PARAMS a="1"b="2"/>)" },
        { "an attribute without a value", "<PARAMS a/>" },
        { "an unquoted value", "<PARAMS a=1/>" },
        { "a value never closed", "<PARAMS a=\"1/>" },
        { "a stray quote", R"(<PARAMS><a "/></PARAMS>)" },
        { "a tab inside a value", "<PARAMS a=\"\t\"/>" },
        { "a line break inside a value", "<PARAMS a=\"\n\"/>" },
        { "a named entity in capitals", R"(<PARAMS a="&AMP;"/>)" },
        { "an entity that is not declared", R"(<PARAMS a="&nbsp;"/>)" },
        { "a bare ampersand", R"(<PARAMS a="R&B"/>)" },
        { "an entity without its semicolon", R"(<PARAMS a="&amp"/>)" },
        { "a decimal reference without digits", R"(<PARAMS a="&#;"/>)" },
        { "a hexadecimal reference without digits", R"(<PARAMS a="&#x;"/>)" },
        { "a hexadecimal reference at the end", "<PARAMS a=\"&#x" },
        { "a decimal reference without its semicolon", R"(<PARAMS a="&#65"/>)" },
        { "a reference with a letter among decimal digits", R"(<PARAMS a="&#6a;"/>)" },
        { "a reference of thirteen decimal digits", R"(<PARAMS a="&#0000000000065;"/>)" },
        { "a reference of nine hexadecimal digits", R"(<PARAMS a="&#x000000041;"/>)" },
        { "a reference to character zero", R"(<PARAMS a="&#0;"/>)" },
        { "a reference to a surrogate", R"(<PARAMS a="&#xD800;"/>)" },
        { "a reference beyond Unicode", R"(<PARAMS a="&#x110000;"/>)" },
        { "a byte that begins no UTF-8 character", "<PARAMS a=\"\xf5\"/>" },
        { "a UTF-8 character cut short", "<PARAMS a=\"\xe2\x82\"/>" },
        { "an overlong UTF-8 form", "<PARAMS a=\"\xc0\xaf\"/>" },
        { "an encoded surrogate", "<PARAMS a=\"\xed\xa0\x80\"/>" },
        { "UTF-8 beyond Unicode", "<PARAMS a=\"\xf4\x90\x80\x80\"/>" },
        { "UTF-8 cut at the end of the text", "<PARAMS/>\xe2\x82" },
    };

    for (const auto& [name, text] : cases)
    {
        const auto chunk = rawChunk (text);
        bool refused = false;
        belro::test::runOnHostSizedStack ([&]
                                          { refused = ! read (chunk).isValid(); });
        EXPECT_TRUE (refused) << name;
    }
}
} // namespace
