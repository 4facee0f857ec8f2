// Our state chunk reader against JUCE's, both ways round. The input is read as a chunk: what our
// reader accepts must give JUCE's tree too, and must save and load back unchanged. The same bytes
// then drive a generator of well-formed trees, which JUCE's writer turns into a chunk: our reader
// must give the tree back as JUCE's reader does, or refuse it only where it is beyond the bounds.
// Traps on any difference.

#include "processor/StateXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
constexpr int maxDepth = 8;
constexpr int maxAttributes = 64;
constexpr int maxChildren = 256;
constexpr size_t maxTextBytes = 64 * 1024;
// Keeps one generated tree small enough for many runs a second.
constexpr int nodeBudget = 400;

juce::ValueTree read (const juce::MemoryBlock& chunk)
{
    return belro::readStateChunk (chunk.getData(), (int) chunk.getSize());
}

juce::ValueTree readByJuce (const void* data, size_t size)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Equivalence, and the same order and kinds of values, which the XML form shows.
bool same (const juce::ValueTree& a, const juce::ValueTree& b)
{
    return a.isValid() && b.isValid() && a.isEquivalentTo (b) && a.toXmlString() == b.toXmlString();
}

juce::MemoryBlock chunkOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock chunk;
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    return chunk;
}

size_t textBytesOf (const juce::MemoryBlock& chunk)
{
    return juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));
}

void checkArbitraryChunk (const uint8_t* data, size_t size)
{
    const auto tree = belro::readStateChunk (data, (int) std::min (size, (size_t) 1 << 30));
    if (! tree.isValid())
        return;

    // Accepted text is inside the grammar, which JUCE's reader gets through safely.
    if (! same (tree, readByJuce (data, size)))
        __builtin_trap();

    if (! same (read (chunkOf (tree)), tree))
        __builtin_trap();
}

//==============================================================================
class TreeGenerator
{
public:
    explicit TreeGenerator (FuzzedDataProvider& source) : in (source) {}

    juce::ValueTree makeElement (int depth)
    {
        juce::ValueTree tree { makeName() };
        --budget;

        const int attributes = in.ConsumeIntegralInRange (0, in.ConsumeBool() ? 4 : maxAttributes);
        for (int i = 0; i < attributes && budget > 0; ++i, --budget)
        {
            const auto name = makeName();
            if (in.ConsumeIntegralInRange (0, 7) == 0)
                tree.setProperty (name, makeBinary(), nullptr);
            else
                tree.setProperty (name, makeText(), nullptr);
        }

        if (depth < maxDepth)
        {
            const int children = in.ConsumeIntegralInRange (0, in.ConsumeBool() ? 3 : maxChildren);
            for (int i = 0; i < children && budget > 0; ++i)
                tree.appendChild (makeElement (depth + 1), nullptr);
        }
        return tree;
    }

private:
    FuzzedDataProvider& in;
    int budget = nodeBudget;

    // ASCII XML names; "base64:" is kept for the writer's binary properties.
    juce::Identifier makeName()
    {
        static constexpr char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_:";
        static constexpr char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_:0123456789.-";
        std::string name (1, first[in.ConsumeIntegralInRange<size_t> (0, sizeof (first) - 2)]);
        const auto length = in.ConsumeIntegralInRange (0, 12);
        for (int i = 0; i < length; ++i)
            name += rest[in.ConsumeIntegralInRange<size_t> (0, sizeof (rest) - 2)];
        if (name.rfind ("base64:", 0) == 0)
            name.insert (0, "_");
        return juce::Identifier (juce::String (name));
    }

    juce::juce_wchar makeCharacter()
    {
        static constexpr char markup[] = "&<>\"' \t\r\n;#x";
        switch (in.ConsumeIntegralInRange (0, 5))
        {
            case 0:
                return markup[in.ConsumeIntegralInRange<size_t> (0, sizeof (markup) - 2)];
            case 1:
                return in.ConsumeIntegralInRange (1, 0x7f);
            case 2:
                return in.ConsumeIntegralInRange (0x80, 0x7ff);
            case 3:
            {
                const auto c = in.ConsumeIntegralInRange (0x800, 0xffff - 0x800);
                return c >= 0xd800 ? c + 0x800 : c;
            }
            case 4:
                return in.ConsumeIntegralInRange (0x10000, 0x10ffff);
            default:
                return in.ConsumeIntegralInRange ('a', 'z');
        }
    }

    juce::String makeText()
    {
        juce::String text;
        const auto length = in.ConsumeIntegralInRange (0, in.ConsumeBool() ? 8 : 200);
        for (int i = 0; i < length; ++i)
            text += makeCharacter();
        return text;
    }

    juce::MemoryBlock makeBinary()
    {
        const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange (0, 32));
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }
};

// The writer's forms: this version's single line, and the multi-line ones of older versions.
juce::MemoryBlock writeInSomeForm (const juce::ValueTree& tree, FuzzedDataProvider& in)
{
    const auto xml = tree.createXml();
    const auto form = in.ConsumeIntegralInRange (0, 3);
    if (form == 0)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
        return chunk;
    }

    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = form != 1;
    format.newLineChars = form == 3 ? "\n" : "\r\n";
    format.lineWrapLength = in.ConsumeIntegralInRange (0, 120);
    const auto text = xml->toString (format);

    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

void checkGeneratedTree (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    const auto tree = TreeGenerator (in).makeElement (1);
    const auto chunk = writeInSomeForm (tree, in);
    const auto ours = read (chunk);

    if (textBytesOf (chunk) > maxTextBytes)
    {
        if (ours.isValid())
            __builtin_trap();
        return;
    }

    if (! same (ours, tree) || ! same (ours, readByJuce (chunk.getData(), chunk.getSize())))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkArbitraryChunk (data, size);
    checkGeneratedTree (data, size);
    return 0;
}
