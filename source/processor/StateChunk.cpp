#include "StateChunk.h"

#include <cmath>
#include <string_view>

namespace belro
{
namespace
{
    const juce::Identifier schemaProperty { "belroStateSchema" };
    // The child type and properties AudioProcessorValueTreeState keeps each parameter in.
    const juce::Identifier parameterType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

    // A value that is not a number stays as it was written: JUCE cannot turn a NaN double back
    // into text.
    void convertValueProperty (juce::ValueTree& tree, const juce::Identifier& property, const juce::String& id)
    {
        const auto value = (float) (double) tree.getProperty (property);
        if (! std::isnan (value))
            tree.setProperty (property, (double) convertLegacyValue (id, value), nullptr);
    }

    void convertLegacyTree (juce::ValueTree& tree)
    {
        for (auto child : tree)
            if (child.hasProperty (idProperty) && child.hasProperty (valueProperty))
                convertValueProperty (child, valueProperty, child.getProperty (idProperty).toString());

        for (const char* name : { "mix", "nyc", "transSingle", "lenSingle", "bandMode", "bypass", "transBand1", "lenBand1", "transBand2", "lenBand2", "transBand3", "lenBand3" })
            if (tree.hasProperty (name))
                convertValueProperty (tree, name, name);
    }

    // JUCE passes a value that is not a number straight into the parameter; such a child is
    // dropped, so that its parameter keeps its value like one the chunk omits.
    void dropValuesThatAreNotNumbers (juce::ValueTree& tree)
    {
        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            const auto child = tree.getChild (i);
            if (child.hasProperty (valueProperty) && std::isnan ((double) child.getProperty (valueProperty)))
                tree.removeChild (i, nullptr);
        }
    }

    // JUCE would reset a parameter that has no child in the new tree to its default; a chunk that
    // does not mention a parameter leaves it as it is.
    void keepParametersTheChunkOmits (juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& tree)
    {
        for (auto* parameter : apvts.processor.getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || tree.getChildWithProperty (idProperty, ranged->paramID).isValid())
                continue;

            const float current = apvts.getRawParameterValue (ranged->paramID)->load();
            tree.appendChild (juce::ValueTree (parameterType, { { idProperty, ranged->paramID }, { valueProperty, current } }), nullptr);
        }
    }

    // Bounds far above anything this plug-in writes (about 2 KB, at most two properties on an element,
    // one child per parameter, two levels deep). JUCE's attribute sets search linearly, so a chunk with a huge
    // number of properties would make every later save of the project take seconds.
    constexpr int maxChunkTextBytes = 64 * 1024;
    constexpr int maxNestingDepth = 8;
    constexpr int maxProperties = 64;
    constexpr int maxChildren = 256;

    // JUCE's XML reader descends recursively, one level per element: deep nesting would overflow
    // the host's stack. A quoted attribute value may hold '>' or '<', so quotes are skipped.
    bool nestsWithinBound (std::string_view text)
    {
        int depth = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '<' || i + 1 == text.size() || text[i + 1] == '?')
                continue;

            if (text[i + 1] == '/')
            {
                --depth;
                continue;
            }

            if (++depth > maxNestingDepth)
                return false;

            char quote = 0;
            size_t end = i + 1;
            for (; end < text.size(); ++end)
            {
                const char c = text[end];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (end < text.size() && text[end - 1] == '/')
                --depth;
            i = end;
        }
        return true;
    }

    juce::StringArray idsOfStoredParameters (const juce::ValueTree& tree)
    {
        juce::StringArray ids;
        for (const auto& child : tree)
            if (child.hasType (parameterType) && child.hasProperty (idProperty))
                ids.add (child.getProperty (idProperty).toString());
        return ids;
    }

    // JUCE's tree adapter skips a parameter whose real value did not change, so a switch that the
    // host had set off its two steps would keep that value although the state says 0 or 1. Each
    // stored parameter ends on exactly the normalised form of its real value, and the host hears
    // of every one that moved.
    void makeStoredParametersExact (juce::AudioProcessorValueTreeState& apvts, const juce::StringArray& ids)
    {
        for (const auto& id : ids)
            if (auto* parameter = apvts.getParameter (id))
            {
                const float exact = parameter->convertTo0to1 (apvts.getRawParameterValue (id)->load());
                if (parameter->getValue() != exact)
                    parameter->setValueNotifyingHost (exact);
            }
    }

    // JUCE's reader runs past the end of the text on some malformed character references (such
    // as "&#x" followed by no digit), so every '&' must begin one of XML's five named entities or a
    // complete decimal or hexadecimal reference. JUCE writes nothing else.
    bool referencesAreWellFormed (std::string_view text)
    {
        auto isDigit = [] (char c)
        { return c >= '0' && c <= '9'; };
        auto isHexDigit = [&isDigit] (char c)
        { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };

        for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
        {
            const auto rest = text.substr (at + 1);
            bool named = false;
            for (const std::string_view entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                named = named || rest.substr (0, entity.size()) == entity;
            if (named)
                continue;

            if (rest.empty() || rest[0] != '#')
                return false;

            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            const size_t first = hex ? 2 : 1;
            size_t end = first;
            while (end < rest.size() && (hex ? isHexDigit (rest[end]) : isDigit (rest[end])))
                ++end;

            const size_t digits = end - first;
            if (digits == 0 || digits > (hex ? 8u : 12u) || end == rest.size() || rest[end] != ';')
                return false;
        }
        return true;
    }

    /* Several inputs make JUCE's XML reader misbehave: text that is not valid UTF-8, which it can
       read past the end of; a processing instruction inside an element followed by text, on which
       it loops for ever; a document type whose entities refer to themselves, which it expands
       without end; malformed character references; and deep nesting. A chunk of ours holds "<?"
       only in the declaration at its start, never "<!", and nests two levels deep, so any of
       these marks the chunk as unreadable before it is parsed. */
    bool holdsParseableText (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8)
            return false;

        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (storedLength <= 0)
            return false;

        const std::string_view text (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, storedLength));
        return (int) text.size() <= maxChunkTextBytes
               && juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size())
               && text.find ("<?", 1) == std::string_view::npos
               && text.find ("<!") == std::string_view::npos
               && referencesAreWellFormed (text)
               && nestsWithinBound (text);
    }

    // JUCE's XML reader keeps a repeated attribute, and which of the two a reader sees differs
    // between the value tree and the XML written back, so such a project would change on its next
    // save and load. Our chunks never repeat one.
    bool repeatsAnAttribute (const juce::XmlElement& element)
    {
        for (int i = 1; i < element.getNumAttributes(); ++i)
            for (int j = 0; j < i; ++j)
                if (element.getAttributeName (i) == element.getAttributeName (j))
                    return true;
        return false;
    }

    // Depth is already bounded, so the recursion is too.
    bool staysWithinBounds (const juce::XmlElement& element)
    {
        if (element.getNumAttributes() > maxProperties || element.getNumChildElements() > maxChildren || repeatsAnAttribute (element))
            return false;

        for (const auto* child : element.getChildIterator())
            if (! staysWithinBounds (*child))
                return false;

        return true;
    }
} // namespace

float convertLegacyValue (const juce::String& id, float value)
{
    constexpr float percent = 0.01f;

    if (id == "mix" || id == "nyc" || id == "transSingle" || id == "lenSingle")
        return value * percent;

    if (id.startsWith ("transBand") || id.startsWith ("lenBand"))
        return value * percent;

    if (id == "bandMode" || id == "bypass")
        return 1.0f - value;

    return value;
}

void saveState (juce::AudioProcessorValueTreeState& apvts, juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (schemaProperty, currentStateSchema, nullptr);

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void loadState (juce::AudioProcessorValueTreeState& apvts, const void* data, int sizeInBytes)
{
    if (! holdsParseableText (data, sizeInBytes))
        return;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! staysWithinBounds (*xml))
        return;

    if (! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const int schema = tree.getProperty (schemaProperty, 1);

    if (schema < currentStateSchema)
        convertLegacyTree (tree);

    tree.setProperty (schemaProperty, currentStateSchema, nullptr);
    dropValuesThatAreNotNumbers (tree);
    const auto storedIds = idsOfStoredParameters (tree);
    keepParametersTheChunkOmits (apvts, tree);
    apvts.replaceState (tree);
    makeStoredParametersExact (apvts, storedIds);
}
} // namespace belro
