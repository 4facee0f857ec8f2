#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace belro::test
{
namespace
{
    constexpr size_t atomBufferSize = 16384;
} // namespace

// The C callbacks find their way back through the handle, which is this object's address, so the
// map must stay where it is for as long as a plug-in holds the features.
UridMap::UridMap()
{
    mapFeatureData.handle = this;
    mapFeatureData.map = [] (LV2_URID_Map_Handle handle, const char* uri)
    { return static_cast<UridMap*> (handle)->map (uri); };
    unmapFeatureData.handle = this;
    unmapFeatureData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) -> const char*
    {
        auto& uris = static_cast<UridMap*> (handle)->uris;
        // Numbers start at 1 and the vector at 0, so URID 1 is uris[0]. Zero and numbers not yet
        // given out yield null.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    };
}

LV2_URID UridMap::map (const char* uri)
{
    // The candidate number is computed before the insertion, so the first URI gets 1, as LV2
    // reserves 0 for "no URID". For a known URI emplace changes nothing and the old number is
    // returned.
    auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
    if (added)
        uris.emplace_back (uri);
    return it->second;
}

Lv2World::Lv2World()
    : world (lilv_world_new())
{
    lilv_world_load_all (world);
}

Lv2World::Lv2World (const juce::String& bundlePath)
    : world (lilv_world_new())
{
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);
    addBundle (bundlePath);
}

void Lv2World::addBundle (const juce::String& bundlePath)
{
    // lilv wants a bundle URI with a trailing slash.
    const auto path = bundlePath.endsWithChar ('/') ? bundlePath : bundlePath + "/";
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, path.toRawUTF8());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
}

Lv2World::~Lv2World()
{
    // Plug-in pointers from find belong to the world and end with it, so instances must be
    // destroyed first.
    lilv_world_free (world);
}

// Null when no loaded bundle describes this URI.
const LilvPlugin* Lv2World::find (const char* uri) const
{
    LilvNode* node = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

Lv2Instance::Lv2Instance (Lv2World& worldIn, const LilvPlugin* pluginIn, double sampleRate, int maxBlockSize)
    : Lv2Instance (worldIn, pluginIn, sampleRate, HostBlockLength { maxBlockSize, maxBlockSize, true })
{
}

Lv2Instance::Lv2Instance (Lv2World& worldIn, const LilvPlugin* pluginIn, double sampleRate, const HostBlockLength& blockLength)
    : world (worldIn), plugin (pluginIn), announcedBlockLength (blockLength.announced), bufferSize (blockLength.bufferSize)
{
    if (plugin == nullptr)
        return;

    const LV2_URID intType = urids.map (LV2_ATOM__Int);
    if (blockLength.announced > 0)
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &announcedBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &announcedBlockLength },
        };
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    featureStore = {
        { LV2_URID__map, urids.getMap() },
        { LV2_URID__unmap, urids.getUnmap() },
        { LV2_OPTIONS__options, options.data() },
    };
    if (blockLength.bounded)
        featureStore.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
    for (auto& feature : featureStore)
        features.push_back (&feature);
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
        return;

    LilvWorld* w = world.get();
    LilvNode* audioClass = lilv_new_uri (w, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (w, LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri (w, LILV_URI_INPUT_PORT);
    LilvNode* atomClass = lilv_new_uri (w, LV2_ATOM__AtomPort);
    LilvNode* reportsLatency = lilv_new_uri (w, LV2_CORE__reportsLatency);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minima (numPorts), maxima (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), defaults.data());
    controls.assign (numPorts, 0.0f);
    audio.reserve (numPorts);
    atomInputs.reserve (numPorts);
    atomOutputs.reserve (numPorts);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            audio.emplace_back ((size_t) bufferSize, 0.0f);
            (isInput ? inputs : outputs).push_back (audio.back().data());
            lilv_instance_connect_port (instance, i, audio.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            if (isInput)
                controlPorts[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
            else if (lilv_port_has_property (plugin, port, reportsLatency))
                latencyPort = (int) i;
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            auto& buffer = (isInput ? atomInputs : atomOutputs).emplace_back (atomBufferSize, 0);
            lilv_instance_connect_port (instance, i, buffer.data());
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }

    for (auto* node : { audioClass, controlClass, inputClass, atomClass, reportsLatency })
        lilv_node_free (node);

    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Writes straight into the float connected to the port, so the plug-in sees it at the next run.
// The value is not clamped to the port's range.
bool Lv2Instance::setControl (const std::string& symbol, float value)
{
    const auto port = controlPorts.find (symbol);
    if (port == controlPorts.end())
        return false;

    controls[port->second] = value;
    return true;
}

float Lv2Instance::getControl (const std::string& symbol) const
{
    const auto port = controlPorts.find (symbol);
    return port != controlPorts.end() ? controls[port->second] : std::numeric_limits<float>::quiet_NaN();
}

int Lv2Instance::portIndex (const std::string& symbol) const
{
    const auto port = controlPorts.find (symbol);
    return port != controlPorts.end() ? (int) port->second : -1;
}

void Lv2Instance::setParameter (const juce::String& id, float realValue)
{
    const bool found = setControl (id.toStdString(), realValue);
    jassert (found);
    juce::ignoreUnused (found);
}

void Lv2Instance::prepareAtomPorts()
{
    // An input sequence without events; an output sequence starts as a chunk whose size tells
    // the plug-in the room it has.
    for (auto& buffer : atomInputs)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
        sequence->atom.type = urids.map (LV2_ATOM__Sequence);
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }
    for (auto& buffer : atomOutputs)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (buffer.data());
        atom->type = urids.map (LV2_ATOM__Chunk);
        atom->size = (uint32_t) (buffer.size() - sizeof (LV2_Atom));
    }
}

void Lv2Instance::run (int numSamples)
{
    jassert (numSamples <= bufferSize);
    prepareAtomPorts();
    lilv_instance_run (instance, (uint32_t) numSamples);
}

// The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488. blockSize must
// be above zero, or the loop never advances, and at most the maximum block size, which is the
// length of the channel buffers.
void Lv2Instance::processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        // A mono buffer feeds both inputs, since min (1, 0) picks channel 0 again.
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (std::min (ch, buffer.getNumChannels() - 1), start), length, inputs[(size_t) ch]);
        run (length);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            std::copy_n (outputs[(size_t) ch], length, buffer.getWritePointer (ch, start));
    }
}

// The plug-in writes this value during a run; before the first one it is the port's default.
float Lv2Instance::getReportedLatency() const
{
    return latencyPort >= 0 ? controls[(size_t) latencyPort] : -1.0f;
}

void Lv2Instance::setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
{
    auto& host = *static_cast<Lv2Instance*> (self);
    if (size == sizeof (float) && type == host.urids.map (LV2_ATOM__Float))
        host.setControl (symbol, juce::readUnaligned<float> (value));
}

const void* Lv2Instance::getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    auto& host = *static_cast<Lv2Instance*> (self);
    const auto port = host.controlPorts.find (symbol);
    if (port == host.controlPorts.end())
        return nullptr;
    *size = sizeof (float);
    *type = host.urids.map (LV2_ATOM__Float);
    return &host.controls[port->second];
}

std::string Lv2Instance::saveState()
{
    LilvState* state = lilv_state_new_from_instance (plugin, instance, urids.getMap(), nullptr, nullptr, nullptr, nullptr, &Lv2Instance::getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    if (state == nullptr)
        return {};

    char* text = lilv_state_to_string (world.get(), urids.getMap(), urids.getUnmap(), state, "urn:belro:test-state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Lv2Instance::restoreState (const std::string& text)
{
    LilvState* state = lilv_state_new_from_string (world.get(), urids.getMap(), text.c_str());
    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance, &Lv2Instance::setPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    lilv_state_free (state);
    return true;
}

bool Lv2Instance::restoreStateInOrder (const std::string& text, RestoreOrder order)
{
    LilvState* state = lilv_state_new_from_string (world.get(), urids.getMap(), text.c_str());
    if (state == nullptr)
        return false;

    auto restorePorts = [&]
    { lilv_state_emit_port_values (state, &Lv2Instance::setPortValue, this); };
    auto restoreProperties = [&]
    { lilv_state_restore (state, instance, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr); };

    if (order == RestoreOrder::portsFirst)
        restorePorts();
    else
        restoreProperties();
    run (std::min (bufferSize, 64));
    if (order == RestoreOrder::portsFirst)
        restoreProperties();
    else
        restorePorts();
    run (std::min (bufferSize, 64));

    lilv_state_free (state);
    return true;
}

namespace
{
    struct OneProperty
    {
        LV2_URID key, type;
        juce::MemoryBlock value;

        static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
        {
            auto* property = static_cast<OneProperty*> (handle);
            if (key != property->key)
                return nullptr;
            *size = property->value.getSize();
            *type = property->type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return property->value.getData();
        }
    };

    bool restoreOne (LilvInstance* instance, OneProperty& property)
    {
        const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        return state != nullptr && state->restore (lilv_instance_get_handle (instance), &OneProperty::retrieve, &property, 0, nullptr) == LV2_STATE_SUCCESS;
    }
} // namespace

bool Lv2Instance::restoreProperty (const juce::String& keyUri, int32_t value)
{
    OneProperty property { urids.map (keyUri.toRawUTF8()), urids.map (LV2_ATOM__Int), juce::MemoryBlock (&value, sizeof (value)) };
    return restoreOne (instance, property);
}

bool Lv2Instance::restoreProperty (const juce::String& keyUri, const juce::String& text)
{
    OneProperty property { urids.map (keyUri.toRawUTF8()), urids.map (LV2_ATOM__String), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1) };
    return restoreOne (instance, property);
}

bool Lv2Instance::loadPreset (const std::string& presetUri)
{
    LilvNode* preset = lilv_new_uri (world.get(), presetUri.c_str());
    lilv_world_load_resource (world.get(), preset);
    LilvState* state = lilv_state_new_from_world (world.get(), urids.getMap(), preset);
    lilv_node_free (preset);
    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance, &Lv2Instance::setPortValue, this, 0, nullptr);
    lilv_state_free (state);
    return true;
}

bool Lv2Instance::saveStateTo (const juce::File& folder)
{
    LilvState* state = lilv_state_new_from_instance (plugin, instance, urids.getMap(), nullptr, nullptr, nullptr, nullptr, &Lv2Instance::getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    if (state == nullptr)
        return false;
    // With no URI of its own the state is named after its file, which is how hosts read it back.
    const bool saved = lilv_state_save (world.get(), urids.getMap(), urids.getUnmap(), state, nullptr, folder.getFullPathName().toRawUTF8(), "state.ttl") == 0;
    lilv_state_free (state);
    return saved;
}

std::map<juce::String, float> realParameterValues (const juce::AudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            values[floatParameter->getParameterID()] = floatParameter->get();
        else if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}
} // namespace belro::test
