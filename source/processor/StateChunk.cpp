#include "StateChunk.h"

#include "StateXmlReader.h"

#include <cmath>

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

    // JUCE's tree state binds a parameter to the last child of any type that carries its id,
    // while the stored values are made exact on PARAM children only: a foreign child would set a
    // value off the parameter's exact form and stay in every later save. Only the PARAM children
    // stay, the first for each id.
    void keepFirstParameterChildOfEachId (juce::ValueTree& tree)
    {
        juce::StringArray ids;
        for (int i = 0; i < tree.getNumChildren();)
        {
            const auto child = tree.getChild (i);
            const bool kept = child.hasType (parameterType)
                              && (! child.hasProperty (idProperty) || ids.addIfNotAlreadyThere (child.getProperty (idProperty).toString()));
            if (kept)
                ++i;
            else
                tree.removeChild (i, nullptr);
        }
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
    auto tree = readStateChunk (data, sizeInBytes);
    if (! tree.isValid() || ! tree.getType().toString().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    const int schema = tree.getProperty (schemaProperty, 1);

    if (schema < currentStateSchema)
        convertLegacyTree (tree);

    tree.setProperty (schemaProperty, currentStateSchema, nullptr);
    keepFirstParameterChildOfEachId (tree);
    dropValuesThatAreNotNumbers (tree);
    const auto storedIds = idsOfStoredParameters (tree);
    keepParametersTheChunkOmits (apvts, tree);
    apvts.replaceState (tree);
    makeStoredParametersExact (apvts, storedIds);
}
} // namespace belro
