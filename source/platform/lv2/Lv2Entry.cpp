// The LV2 module's entry points. JUCE's LV2 wrapper, whose lv2_descriptor and lv2ui_descriptor
// the build renames to juceLv2Descriptor and juceLv2UiDescriptor, runs inside a thin instance of
// ours. JUCE's wrapper sends the host a parameter's value only when the plug-in itself changes it,
// and ignores patch:Get, so a host's controls would never learn the values the plug-in starts
// with or restores. Ours answers patch:Get on the control input with a patch:Set per parameter on
// the notify output, and sends every value unasked after instantiation and after a state restore.

#include "processor/BelroAudioProcessor.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstring>
#include <vector>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);

namespace belro::lv2
{
namespace
{
    const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return *feature;
        return nullptr;
    }

    /** One plug-in instance: JUCE's, plus the values it owes the host. */
    class AnnouncingInstance
    {
    public:
        AnnouncingInstance (const LV2_Descriptor& wrappedIn, LV2_Handle innerIn, juce::AudioProcessor& processor, LV2_URID_Map& map)
            : wrapped (wrappedIn), inner (innerIn)
        {
            const juce::String prefix = juce::String (wrapped.URI) + ":";
            for (auto* parameter : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                {
                    parameters.push_back (ranged);
                    propertyUrids.push_back (map.map (map.handle, (prefix + ranged->getParameterID()).toRawUTF8()));
                }
            owed.assign (parameters.size(), true);

            // JUCE numbers the audio ports first, then the control input and the notify output.
            controlInputPort = (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels());
            notifyOutputPort = controlInputPort + 1;

            atomObject = map.map (map.handle, LV2_ATOM__Object);
            atomBlank = map.map (map.handle, LV2_ATOM__Blank);
            atomSequence = map.map (map.handle, LV2_ATOM__Sequence);
            atomUrid = map.map (map.handle, LV2_ATOM__URID);
            patchGet = map.map (map.handle, LV2_PATCH__Get);
            patchSet = map.map (map.handle, LV2_PATCH__Set);
            patchProperty = map.map (map.handle, LV2_PATCH__property);
            patchValue = map.map (map.handle, LV2_PATCH__value);
            lv2_atom_forge_init (&forge, &map);
        }

        ~AnnouncingInstance() { wrapped.cleanup (inner); }

        LV2_Handle getInner() const { return inner; }

        void connect (uint32_t port, void* data)
        {
            if (port == controlInputPort)
                controlInput = static_cast<const LV2_Atom_Sequence*> (data);
            else if (port == notifyOutputPort)
                notifyOutput = static_cast<LV2_Atom_Sequence*> (data);
            wrapped.connect_port (inner, port, data);
        }

        void run (uint32_t numFrames)
        {
            if (announceAll.exchange (false))
                owed.assign (owed.size(), true);
            takeRequests();

            // The host sets the output's size to the room it has; JUCE writes over it.
            const uint32_t room = notifyOutput != nullptr ? notifyOutput->atom.size : 0;
            wrapped.run (inner, numFrames);
            if (notifyOutput != nullptr && notifyOutput->atom.type == atomSequence && room > sizeof (LV2_Atom))
                sendOwedValues (room - (uint32_t) sizeof (LV2_Atom));
        }

        /** After a state restore every value may have changed. */
        void announceEverything() { announceAll = true; }

    private:
        void takeRequests()
        {
            if (controlInput == nullptr || controlInput->atom.type != atomSequence)
                return;

            LV2_ATOM_SEQUENCE_FOREACH (controlInput, event)
            {
                if (event->body.type != atomObject && event->body.type != atomBlank)
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                if (object->body.otype != patchGet)
                    continue;

                const LV2_Atom* property = nullptr;
                lv2_atom_object_get (object, patchProperty, &property, 0);
                if (property == nullptr || property->type != atomUrid)
                {
                    owed.assign (owed.size(), true);
                    continue;
                }
                const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
                for (size_t i = 0; i < propertyUrids.size(); ++i)
                    if (propertyUrids[i] == urid)
                        owed[i] = true;
            }
        }

        /** Appends a patch:Set for each value owed, as far as the output has room; the rest
            follow in the next block. */
        void sendOwedValues (uint32_t capacity)
        {
            int64_t time = 0;
            LV2_ATOM_SEQUENCE_FOREACH (notifyOutput, event)
            time = event->time.frames;

            for (size_t i = 0; i < parameters.size(); ++i)
            {
                if (! owed[i])
                    continue;
                if (! appendPatchSet (capacity, time, propertyUrids[i], realValue (*parameters[i])))
                    return;
                owed[i] = false;
            }
        }

        // A float parameter keeps its real value, which the trip through 0 to 1 could round.
        static float realValue (const juce::RangedAudioParameter& parameter)
        {
            if (auto* floatParameter = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
                return floatParameter->get();
            return parameter.convertFrom0to1 (parameter.getValue());
        }

        bool appendPatchSet (uint32_t capacity, int64_t time, LV2_URID property, float value)
        {
            auto* event = reinterpret_cast<LV2_Atom_Event*> (eventBuffer);
            event->time.frames = time;
            lv2_atom_forge_set_buffer (&forge, eventBuffer + sizeof (event->time), sizeof (eventBuffer) - sizeof (event->time));
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object (&forge, &frame, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &frame);
            return lv2_atom_sequence_append_event (notifyOutput, capacity, event) != nullptr;
        }

        const LV2_Descriptor& wrapped;
        const LV2_Handle inner;
        std::vector<juce::RangedAudioParameter*> parameters;
        std::vector<LV2_URID> propertyUrids;
        // Touched by the audio thread only; a restore on another thread raises announceAll.
        std::vector<bool> owed;
        std::atomic<bool> announceAll { true };

        uint32_t controlInputPort = 0, notifyOutputPort = 0;
        const LV2_Atom_Sequence* controlInput = nullptr;
        LV2_Atom_Sequence* notifyOutput = nullptr;

        LV2_URID atomObject = 0, atomBlank = 0, atomSequence = 0, atomUrid = 0;
        LV2_URID patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
        LV2_Atom_Forge forge;
        alignas (8) uint8_t eventBuffer[128];
    };

    AnnouncingInstance& self (LV2_Handle handle) { return *static_cast<AnnouncingInstance*> (handle); }

    const LV2_State_Interface* juceState()
    {
        return static_cast<const LV2_State_Interface*> (juceLv2Descriptor (0)->extension_data (LV2_STATE__interface));
    }

    LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
    {
        return juceState()->save (self (handle).getInner(), store, state, flags, features);
    }

    LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
    {
        const auto status = juceState()->restore (self (handle).getInner(), retrieve, state, flags, features);
        self (handle).announceEverything();
        return status;
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
    {
        const auto* juceDsp = juceLv2Descriptor (0);
        const auto* mapFeature = findFeature (features, LV2_URID__map);
        takeProcessorCreatedOnThisThread();
        LV2_Handle inner = juceDsp->instantiate (juceDsp, sampleRate, bundlePath, features);
        auto* processor = takeProcessorCreatedOnThisThread();
        if (inner == nullptr || processor == nullptr || mapFeature == nullptr)
        {
            if (inner != nullptr)
                juceDsp->cleanup (inner);
            return nullptr;
        }
        return new AnnouncingInstance (*juceDsp, inner, *processor, *static_cast<LV2_URID_Map*> (mapFeature->data));
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface state { saveState, restoreState };
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &state;
        return juceLv2Descriptor (0)->extension_data (uri);
    }

    const LV2_Descriptor& descriptor()
    {
        static const LV2_Descriptor wrapped {
            juceLv2Descriptor (0)->URI,
            instantiate,
            [] (LV2_Handle handle, uint32_t port, void* data)
            { self (handle).connect (port, data); },
            [] (LV2_Handle handle)
            { juceLv2Descriptor (0)->activate (self (handle).getInner()); },
            [] (LV2_Handle handle, uint32_t numFrames)
            { self (handle).run (numFrames); },
            [] (LV2_Handle handle)
            { juceLv2Descriptor (0)->deactivate (self (handle).getInner()); },
            [] (LV2_Handle handle)
            { delete &self (handle); },
            extensionData,
        };
        return wrapped;
    }

    // JUCE's editor reaches its processor through instance access, which names our instance.
    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        std::vector<LV2_Feature> replaced;
        for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            replaced.push_back (**feature);
        for (auto& feature : replaced)
            if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
                feature.data = self (feature.data).getInner();

        std::vector<const LV2_Feature*> list;
        for (auto& feature : replaced)
            list.push_back (&feature);
        list.push_back (nullptr);

        const auto* juceUi = juceLv2UiDescriptor (0);
        return juceUi->instantiate (juceUi, pluginUri, bundlePath, write, controller, widget, list.data());
    }

    const LV2UI_Descriptor& uiDescriptor()
    {
        static const LV2UI_Descriptor wrapped = []
        {
            auto copy = *juceLv2UiDescriptor (0);
            copy.instantiate = instantiateUi;
            return copy;
        }();
        return wrapped;
    }
} // namespace
} // namespace belro::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &belro::lv2::descriptor() : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &belro::lv2::uiDescriptor() : nullptr;
}
