// Writes seed chunks for the state chunk fuzzer: real chunks of this version, schema-1 chunks in
// the old units, and the malformed shapes a host or a damaged project can hand over.

#include "processor/BelroAudioProcessor.h"

#include <cstdlib>
#include <string>

namespace
{
// Has to equal the number that copyXmlToBinary puts first in a chunk; otherwise the rawChunk seeds
// would all be malformed in their header rather than in the one way each is meant to be.
constexpr juce::uint32 xmlMagic = 0x21324356;

juce::MemoryBlock chunkFrom (const juce::XmlElement& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    return chunk;
}

// The text must be well-formed, because the result of parseXML is dereferenced without a test and
// is null for broken XML. Malformed texts go through rawChunk instead.
juce::MemoryBlock chunkFrom (const juce::String& xmlText)
{
    return chunkFrom (*juce::parseXML (xmlText));
}

// Text as raw bytes, so that a seed can also carry bytes that are not UTF-8.
juce::MemoryBlock rawChunk (const std::string& text, juce::uint32 magic, int storedLength)
{
    // Magic, length, text and a closing zero byte, as in a real chunk: "<PARAMS/>" gives 4 + 4 + 9
    // + 1 = 18 bytes. The stored length is the caller's choice and may disagree with the text.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (storedLength);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock stateOf (BelroAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

// Takes the normalised range, where 0 and 1 are the two ends of each parameter, whatever its real
// unit.
void setAll (BelroAudioProcessor& processor, float normalised)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (normalised);
}

// Every parameter in the units and senses of schema 1, as the old version saved them.
juce::MemoryBlock legacyChunk (BelroAudioProcessor& processor, bool withSchema)
{
    // Both temporary blocks live until the call returns, so the pointer stays valid. The size
    // comes from a second snapshot, which relies on the processor not changing in between.
    auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (processor).getData(), (int) stateOf (processor).getSize());
    xml->removeAttribute ("belroStateSchema");
    if (withSchema)
        xml->setAttribute ("belroStateSchema", 1);

    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        const auto value = child->getDoubleAttribute ("value");
        // Fractions become percentages, so 0.37 is stored as 37, and the two switches below are
        // inverted, so 1 is stored as 0. Other parameters keep their value.
        if (id == "mix" || id == "nyc" || id.startsWith ("trans") || id.startsWith ("len"))
            child->setAttribute ("value", value * 100.0);
        else if (id == "bandMode" || id == "bypass")
            child->setAttribute ("value", 1.0 - value);
    }

    return chunkFrom (*xml);
}
} // namespace

int main()
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("belro-corpus-home", "", false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const juce::File folder (BELRO_STATE_CORPUS_FOLDER);
    folder.createDirectory();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        BelroAudioProcessor processor;

        auto write = [&] (const juce::String& name, const juce::MemoryBlock& chunk)
        {
            if (! folder.getChildFile (name + ".chunk").replaceWithData (chunk.getData(), chunk.getSize()))
                result = 1;
        };

        const auto fresh = stateOf (processor);
        write ("fresh", fresh);
        write ("fresh-legacy-no-schema", legacyChunk (processor, false));
        {
            // Older versions' multi-line output, wrapped attributes and all.
            auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), (int) fresh.getSize());
            xml->setAttribute ("guiScale", 1);
            juce::XmlElement::TextFormat format;
            format.lineWrapLength = 20;
            const auto text = xml->toString (format).toStdString();
            write ("fresh-multi-line", rawChunk (text, xmlMagic, (int) text.size()));
        }

        setAll (processor, 0.0f);
        write ("all-minimum", stateOf (processor));
        write ("all-minimum-legacy", legacyChunk (processor, true));

        setAll (processor, 1.0f);
        processor.apvts.state.setProperty ("guiScale", 2, nullptr);
        write ("all-maximum-gui-scale", stateOf (processor));
        write ("all-maximum-legacy", legacyChunk (processor, true));

        setAll (processor, 0.37f);
        processor.apvts.state.setProperty ("guiScale", 0, nullptr);
        write ("all-moved", stateOf (processor));

        write ("legacy-example", chunkFrom (R"(<PARAMS><PARAM id="mix" value="50"/><PARAM id="transSingle" value="-100"/>
            <PARAM id="lenBand2" value="25"/><PARAM id="bandMode" value="1"/><PARAM id="bypass" value="0"/>
            <PARAM id="threshold" value="-12"/></PARAMS>)"));
        write ("legacy-root-attributes", chunkFrom (R"(<PARAMS belroStateSchema="1" nyc="40" mix="75" bandMode="0"
            bypass="1" transBand1="20" lenBand3="-50" threshold="-6"><PARAM id="nyc" value="40"/></PARAMS>)"));
        write ("legacy-other-children", chunkFrom (R"(<PARAMS><OTHER id="mix" value="30"><PARAM id="nyc" value="5"/></OTHER>
            <PARAM id="unknownKnob" value="12"/><PARAM id="lenBand1" value="abc"/><PARAM value="4"/></PARAMS>)"));
        write ("schema-two-out-of-range", chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="50"/>
            <PARAM id="xoverLow" value="1e9"/><PARAM id="xoverHigh" value="-3"/><PARAM id="threshold" value="-1e30"/>
            <PARAM id="inputGain" value="inf"/><PARAM id="outputGain" value="-inf"/><PARAM id="bandMode" value="7"/>
            <PARAM id="clipMode" value="-2"/><PARAM id="air" value="1e-45"/></PARAMS>)"));
        write ("schema-two-not-a-number", chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="xoverLow" value="nan"/>
            <PARAM id="bypass" value="NaN"/></PARAMS>)"));
        write ("legacy-not-a-number", chunkFrom (R"(<PARAMS nyc="nan"><PARAM id="mix" value="-nan"/></PARAMS>)"));
        write ("long-exponents", chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="inputGain" value="-4.9e39172760009766"/>
            <PARAM id="xoverHigh" value="1e-99999999999"/></PARAMS>)"));
        write ("base64-count-with-a-sign", chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="inputGain" base64:value="-4.9e39172760009766"/>
            <PARAM id="mix" value="0.4"/></PARAMS>)"));
        write ("schema-future", chunkFrom (R"(<PARAMS belroStateSchema="99"><PARAM id="mix" value="0.2"/></PARAMS>)"));
        write ("schema-negative", chunkFrom (R"(<PARAMS belroStateSchema="-2147483648"><PARAM id="nyc" value="30"/></PARAMS>)"));
        write ("lower-case-root", chunkFrom (R"(<params belroStateSchema="2"><PARAM id="mix" value="0.6"/></params>)"));
        write ("other-root", chunkFrom (R"(<BelroPreset belroStateSchema="2"><PARAM id="mix" value="0.6"/></BelroPreset>)"));
        write ("empty-root", chunkFrom (juce::XmlElement ("PARAMS")));
        write ("duplicate-ids", chunkFrom (R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.1"/>
            <PARAM id="mix" value="0.9"/><PARAM id="bypass" value="0"/><PARAM id="bypass" value="1"/></PARAMS>)"));

        const auto* freshBytes = static_cast<const char*> (fresh.getData());
        write ("four-bytes", juce::MemoryBlock (freshBytes, 4));
        write ("header-only", juce::MemoryBlock (freshBytes, 8));
        write ("truncated", juce::MemoryBlock (freshBytes, fresh.getSize() / 2));
        write ("wrong-magic", rawChunk ("<PARAMS/>", xmlMagic ^ 1, 9));
        write ("zero-length", rawChunk ("<PARAMS/>", xmlMagic, 0));
        write ("negative-length", rawChunk ("<PARAMS/>", xmlMagic, -9));
        write ("length-beyond-data", rawChunk (R"(<PARAMS belroStateSchema="2"/>)", xmlMagic, 1 << 30));
        write ("not-xml", rawChunk ("PARAMS mix=0.5", xmlMagic, 14));

        const std::string instruction = R"(<PARAMS belroStateSchema="2"><PARAM id="mix" value="0.3"/><?pi x?> text</PARAMS>)";
        write ("processing-instruction-in-content", rawChunk (instruction, xmlMagic, (int) instruction.size()));

        const std::string brokenUtf8 = "<PARAMS><PARAM id=\"mix\" value=\"0.5\xf5";
        write ("invalid-utf8", rawChunk (brokenUtf8, xmlMagic, (int) brokenUtf8.size()));

        // Deep nesting under the size bound that a scan in front of a recursive reader missed: after
        // a stray quote, and after close tags inside the declaration.
        std::string strayQuote (R"(<PARAMS><PARAM id="mix" value="0.1"/><a ")");
        std::string declaration ("<?xml version=\"1.0\" ");
        for (int i = 0; i < 21800; ++i)
            strayQuote += "<b>";
        for (int i = 0; i < 13000; ++i)
            declaration += "</";
        declaration += "?><PARAMS>";
        for (int i = 0; i < 13000; ++i)
            declaration += "<b>";
        write ("stray-quote-before-deep-nesting", rawChunk (strayQuote, xmlMagic, (int) strayQuote.size()));
        write ("close-tags-in-declaration", rawChunk (declaration, xmlMagic, (int) declaration.size()));
    }

    home.deleteRecursively();
    return result;
}
