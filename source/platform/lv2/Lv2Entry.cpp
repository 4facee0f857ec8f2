// The LV2 module's entry points: the plug-in and its editor's UI, over the same processor and
// editor as the VST3.

#include "Lv2Plugin.h"
#include "Lv2Ui.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace belro::lv2
{
namespace
{
    // Without a block length from the host: a size above the usual ones; run() splits longer blocks.
    constexpr int fallbackBlockSize = 4096;

    const void* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;
        return nullptr;
    }

    /** A numeric option of the host's, whichever number type it carries; 0 when absent. */
    double findNumericOption (const LV2_Feature* const* features, const LV2_URID_Map& map, const char* key)
    {
        const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));
        if (options == nullptr)
            return 0.0;

        const auto keyUrid = map.map (map.handle, key);
        for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        {
            if (option->key != keyUrid || option->value == nullptr)
                continue;
            if (option->type == map.map (map.handle, LV2_ATOM__Int) && option->size == sizeof (int32_t))
                return juce::readUnaligned<int32_t> (option->value);
            if (option->type == map.map (map.handle, LV2_ATOM__Long) && option->size == sizeof (int64_t))
                return (double) juce::readUnaligned<int64_t> (option->value);
            if (option->type == map.map (map.handle, LV2_ATOM__Float) && option->size == sizeof (float))
                return juce::readUnaligned<float> (option->value);
            if (option->type == map.map (map.handle, LV2_ATOM__Double) && option->size == sizeof (double))
                return juce::readUnaligned<double> (option->value);
        }
        return 0.0;
    }

    int findBlockSize (const LV2_Feature* const* features, const LV2_URID_Map& map)
    {
        const double maximum = findNumericOption (features, map, LV2_BUF_SIZE__maxBlockLength);
        const double nominal = findNumericOption (features, map, LV2_BUF_SIZE__nominalBlockLength);
        const double size = std::max (maximum, nominal);
        return size >= 1.0 && size <= 1 << 20 ? (int) size : fallbackBlockSize;
    }

    Plugin& plugin (LV2_Handle handle) { return *static_cast<Plugin*> (handle); }
    Ui& ui (LV2UI_Handle handle) { return *static_cast<Ui*> (handle); }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
    {
        const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
        if (map == nullptr || sampleRate <= 0.0)
            return nullptr;
        return new Plugin (sampleRate, findBlockSize (features, *map), *map);
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface state {
            [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
            { return plugin (handle).save (store, stateHandle); },
            [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
            { return plugin (handle).restore (retrieve, stateHandle); },
        };
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
    }

    float findScaleFactor (const LV2_Feature* const* features)
    {
        const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
        if (map == nullptr)
            return 1.0f;
        const double scale = findNumericOption (features, *map, LV2_UI__scaleFactor);
        return scale > 0.0 ? (float) scale : 1.0f;
    }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        auto* instance = static_cast<Plugin*> (const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI)));
        void* parent = const_cast<void*> (findFeature (features, LV2_UI__parent));
        if (instance == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
            return nullptr;

        Ui::HostFeatures host;
        host.write = write;
        host.controller = controller;
        host.parent = parent;
        host.resize = static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize));
        host.touch = static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch));
        host.scaleFactor = findScaleFactor (features);
        return new Ui (*instance, host, widget);
    }

    const void* uiExtensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle)
                                                 { return ui (handle).idle(); } };
        static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height)
                                           { return ui (handle).resizeFromHost (width, height); } };
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idle;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resize;
        return nullptr;
    }

    const LV2_Descriptor descriptor {
        BELRO_LV2_URI,
        instantiate,
        [] (LV2_Handle handle, uint32_t port, void* data)
        { plugin (handle).connect (port, data); },
        [] (LV2_Handle) {},
        [] (LV2_Handle handle, uint32_t numFrames)
        { plugin (handle).run (numFrames); },
        [] (LV2_Handle) {},
        [] (LV2_Handle handle)
        { delete &plugin (handle); },
        extensionData,
    };

    const LV2UI_Descriptor uiDescriptor {
        BELRO_LV2_URI ":UI",
        instantiateUi,
        [] (LV2UI_Handle handle)
        {
            // The editor goes while the host's thread still drives the message loop.
            HostDrivenLoop eventLoop;
            delete &ui (handle);
        },
        [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* data)
        { ui (handle).portEvent (port, size, format, data); },
        uiExtensionData,
    };
} // namespace
} // namespace belro::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &belro::lv2::descriptor : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &belro::lv2::uiDescriptor : nullptr;
}
