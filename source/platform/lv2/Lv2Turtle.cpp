#include "Lv2Turtle.h"

#include "Lv2Ports.h"
#include "Lv2Uris.h"
#include "presets/FactoryBank.h"
#include "presets/PresetFile.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace belro::lv2
{
namespace
{
    const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                 "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

    /** Hosts show these parameters' values in the unit; the others have none. */
    const std::map<juce::String, const char*> parameterUnits {
        { "inputGain", "units:db" },
        { "outputGain", "units:db" },
        { "threshold", "units:db" },
        { "xoverLow", "units:hz" },
        { "xoverHigh", "units:hz" },
    };

    juce::String uri (const juce::String& text)
    {
        return "<" + text + ">";
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
    }

    /** The shortest text that reads back as the same float, always with a decimal point or an
        exponent: lilv hands a whole number to the host as an atom:Int, which some hosts do not
        take for a control port's value. */
    juce::String number (float value)
    {
        char text[32];
        const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
        juce::String result (text, (size_t) (end - text));
        return result.containsAnyOf (".e") ? result : result + ".0";
    }

    juce::String scalePoints (const juce::RangedAudioParameter& parameter)
    {
        juce::StringArray points;
        const int numSteps = parameter.getNumSteps();
        for (int step = 0; step < numSteps; ++step)
        {
            const float value = parameter.convertFrom0to1 ((float) step / (float) (numSteps - 1));
            points.add ("[ rdfs:label " + quoted (parameter.getText (parameter.convertTo0to1 (value), 100)) + " ; rdf:value " + number (value) + " ]");
        }
        return "\t\tlv2:scalePoint " + points.joinIntoString (" ,\n\t\t\t") + " ;\n";
    }

    juce::String parameterPort (const Ports& ports, int index)
    {
        const auto& parameter = ports.getParameter (index);
        const auto& range = parameter.getNormalisableRange();
        const bool isChoice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr;
        const bool isSwitch = dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;

        juce::String text;
        text << "\t[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << (int) Ports::parameterPort (index) << " ;\n"
             << "\t\tlv2:symbol " << quoted (parameter.getParameterID()) << " ;\n"
             << "\t\tlv2:name " << quoted (parameter.getName (100)) << " ;\n"
             << "\t\tlv2:default " << number (ports.realValue (index)) << " ;\n"
             << "\t\tlv2:minimum " << number (range.start) << " ;\n"
             << "\t\tlv2:maximum " << number (range.end) << " ;\n";

        juce::StringArray properties;
        if (isChoice || isSwitch)
            properties.addArray ({ "lv2:integer", "lv2:enumeration" });
        if (isSwitch)
            properties.add ("lv2:toggled");
        if (! parameter.isAutomatable())
            properties.add ("pprop:notAutomatic");
        if (! properties.isEmpty())
            text << "\t\tlv2:portProperty " << properties.joinIntoString (" , ") << " ;\n";
        if (isChoice || isSwitch)
            text << scalePoints (parameter);
        if (const auto unit = parameterUnits.find (parameter.getParameterID()); unit != parameterUnits.end())
            text << "\t\tunits:unit " << unit->second << " ;\n";
        return text + "\t]";
    }

    juce::String audioPort (bool isInput, int channel)
    {
        const juce::String direction = isInput ? "in" : "out";
        juce::String text;
        text << "\t[\n\t\ta lv2:" << (isInput ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
             << "\t\tlv2:index " << (isInput ? channel : (int) Ports::numAudioInputs + channel) << " ;\n"
             << "\t\tlv2:symbol \"audio_" << direction << "_" << channel + 1 << "\" ;\n"
             << "\t\tlv2:name \"Audio " << (isInput ? "In " : "Out ") << channel + 1 << "\" ;\n"
             << "\t\tpg:group " << uri (uris::plugin + "#" + (isInput ? "input" : "output")) << " ;\n"
             << "\t\tlv2:designation " << (channel == 0 ? "pg:left" : "pg:right") << " ;\n\t]";
        return text;
    }

    juce::String dspDescription (const Ports& ports)
    {
        juce::StringArray portList;
        for (int channel = 0; channel < (int) Ports::numAudioInputs; ++channel)
            portList.add (audioPort (true, channel));
        for (int channel = 0; channel < (int) Ports::numAudioOutputs; ++channel)
            portList.add (audioPort (false, channel));
        for (int index = 0; index < ports.getNumParameters(); ++index)
            portList.add (parameterPort (ports, index));
        portList.add ("\t[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                      "\t\tlv2:index "
                      + juce::String ((int) ports.enabledPort())
                      + " ;\n"
                        "\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n"
                        "\t\tlv2:designation lv2:enabled ;\n"
                        "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
                        "\t\tlv2:portProperty lv2:integer , lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n\t]");
        portList.add ("\t[\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
                      "\t\tlv2:index "
                      + juce::String ((int) ports.latencyPort())
                      + " ;\n"
                        "\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
                        "\t\tlv2:designation lv2:latency ;\n"
                        "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
                        "\t\tunits:unit units:frame ;\n\t]");

        const int versionCode = JucePlugin_VersionCode;
        juce::String text (prefixes);
        text << uri (uris::plugin + "#input") << "\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:symbol \"input\" ;\n\tlv2:name \"Input\" .\n\n"
             << uri (uris::plugin + "#output") << "\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:symbol \"output\" ;\n\tlv2:name \"Output\" .\n\n"
             << uri (uris::interfaceSizeKey) << "\n\ta rdf:Property ;\n\trdfs:label \"interface size\" ;\n\trdfs:range atom:Int .\n\n"
             << uri (uris::presetNameKey) << "\n\ta rdf:Property ;\n\trdfs:label \"preset name\" ;\n\trdfs:range atom:String .\n\n"
             << uri (uris::plugin) << "\n"
             << "\ta lv2:Plugin , lv2:DynamicsPlugin , doap:Project ;\n"
             << "\tdoap:name " << quoted (JucePlugin_Name) << " ;\n"
             << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name " << quoted (JucePlugin_Manufacturer) << " ;\n\t] ;\n"
             << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted (JucePlugin_VersionString) << " ;\n\t] ;\n"
             << "\tlv2:minorVersion " << ((versionCode >> 8) & 0xff) << " ;\n"
             << "\tlv2:microVersion " << (versionCode & 0xff) << " ;\n"
             << "\tui:ui " << uri (uris::ui) << " ;\n"
             << "\tlv2:requiredFeature urid:map ;\n"
             << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options ;\n"
             << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
             << "\tlv2:extensionData state:interface ;\n"
             << "\tpg:mainInput " << uri (uris::plugin + "#input") << " ;\n"
             << "\tpg:mainOutput " << uri (uris::plugin + "#output") << " ;\n"
             << "\tlv2:port\n"
             << portList.joinIntoString (" ,\n") << " .\n";
        return text;
    }

    // The editor chooses among its own fixed sizes, so the host's frame keeps its size.
    juce::String uiDescription()
    {
        juce::String text (prefixes);
        text << uri (uris::ui) << "\n"
             << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
             << "\tlv2:optionalFeature ui:resize , ui:touch , opts:options , urid:map , ui:noUserResize ;\n"
             << "\tlv2:extensionData ui:idleInterface , ui:resize ;\n"
             << "\topts:supportedOption ui:scaleFactor .\n";
        return text;
    }

    struct Preset
    {
        juce::String name;
        std::vector<float> values;
    };

    /** The factory bank in its order, each preset's values as the preset bar loads them. */
    std::vector<Preset> factoryPresets (const Ports& ports)
    {
        std::vector<Preset> presets;
        for (const auto& embedded : getEmbeddedFactoryPresets())
        {
            juce::MemoryInputStream in (embedded.data, (size_t) embedded.size, false);
            const auto tree = readPresetStream (in);
            if (! tree.isValid())
                continue;

            std::map<juce::String, float> stored;
            for (const auto& child : tree)
                if (child.hasProperty ("id"))
                    stored[child.getProperty ("id").toString()] = (float) child.getProperty ("value", 0.0);

            Preset preset { tree.getProperty ("name").toString(), {} };
            if (preset.name.isEmpty())
                preset.name = juce::File::createFileWithoutCheckingPath (embedded.fileName).getFileNameWithoutExtension();
            for (int index = 0; index < ports.getNumParameters(); ++index)
            {
                const auto& parameter = ports.getParameter (index);
                const auto& range = parameter.getNormalisableRange();
                const auto found = stored.find (parameter.getParameterID());
                preset.values.push_back (found != stored.end() && ! std::isnan (found->second)
                                             ? range.snapToLegalValue (found->second)
                                             : parameter.convertFrom0to1 (parameter.getDefaultValue()));
            }
            presets.push_back (std::move (preset));
        }
        return presets;
    }

    /** A URI part from the name: lower-case letters and digits, words joined by '-'. */
    juce::String slug (const juce::String& name)
    {
        juce::String result;
        for (auto c : name.toLowerCase())
            if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
                result += c;
            else if (result.isNotEmpty() && ! result.endsWithChar ('-'))
                result += '-';
        return result.trimCharactersAtEnd ("-");
    }

    std::vector<std::pair<juce::String, Preset>> presetsByUri (const Ports& ports)
    {
        std::vector<std::pair<juce::String, Preset>> result;
        std::set<juce::String> taken;
        for (auto& preset : factoryPresets (ports))
        {
            auto presetUri = uris::presetPrefix + slug (preset.name);
            for (int n = 2; taken.count (presetUri) != 0; ++n)
                presetUri = uris::presetPrefix + slug (preset.name) + "-" + juce::String (n);
            taken.insert (presetUri);
            result.emplace_back (presetUri, std::move (preset));
        }
        return result;
    }

    juce::String presetDescription (const Ports& ports, const std::vector<std::pair<juce::String, Preset>>& presets)
    {
        juce::String text (prefixes);
        for (const auto& [presetUri, preset] : presets)
        {
            juce::StringArray values;
            for (int index = 0; index < ports.getNumParameters(); ++index)
                values.add ("\t\t[ lv2:symbol " + quoted (ports.getParameter (index).getParameterID()) + " ; pset:value " + number (preset.values[(size_t) index]) + " ]");
            text << uri (presetUri) << "\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo " << uri (uris::plugin) << " ;\n"
                 << "\trdfs:label " << quoted (preset.name) << " ;\n"
                 << "\tstate:state [ " << uri (uris::presetNameKey) << " " << quoted (preset.name) << " ] ;\n"
                 << "\tlv2:port\n"
                 << values.joinIntoString (" ,\n") << " .\n\n";
        }
        return text;
    }

    juce::String manifest (const juce::String& binaryName, const std::vector<std::pair<juce::String, Preset>>& presets)
    {
        juce::String text (prefixes);
        text << uri (uris::plugin) << "\n\ta lv2:Plugin ;\n\tlv2:binary " << uri (binaryName) << " ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
             << uri (uris::ui) << "\n\ta ui:X11UI ;\n\tlv2:binary " << uri (binaryName) << " ;\n\trdfs:seeAlso <ui.ttl> .\n\n";
        for (const auto& [presetUri, preset] : presets)
            text << uri (presetUri) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << uri (uris::plugin) << " ;\n\trdfs:label " << quoted (preset.name) << " ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
        return text;
    }
} // namespace

bool writeBundleDescription (const juce::File& bundle, juce::AudioProcessor& processor, const juce::String& binaryName)
{
    const Ports ports (processor);
    const auto presets = presetsByUri (ports);
    return bundle.getChildFile ("manifest.ttl").replaceWithText (manifest (binaryName, presets), false, false, "\n")
           && bundle.getChildFile ("dsp.ttl").replaceWithText (dspDescription (ports), false, false, "\n")
           && bundle.getChildFile ("ui.ttl").replaceWithText (uiDescription(), false, false, "\n")
           && bundle.getChildFile ("presets.ttl").replaceWithText (presetDescription (ports, presets), false, false, "\n");
}
} // namespace belro::lv2
