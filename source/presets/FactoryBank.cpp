/*
 * Looks up a fixed list of preset resources in the plug-in's binary data and hands them out as one
 * shared list. The lookup runs on the first request, and later calls return the same vector.
 */
#include "FactoryBank.h"

#include <BelroBinaryData.h>

namespace belro
{
namespace
{
    // This order becomes the bank order. Each entry must match a resource name in the binary data
    // exactly, or the lookup skips it.
    constexpr const char* resourceNames[] = {
        "_808squasher_blro",
        "addbody_blro",
        "adddrag_blro",
        "addpunchflavour_blro",
        "beefysnare_blro",
        "boomlowsnaptop_blro",
        "brightnessslap_blro",
        "cleancontrolled_blro",
        "cleanlows_blro",
        "cleanmud_blro",
        "crispycrunchy_blro",
        "drumambience_blro",
        "drumflow_blro",
        "elongatehats_blro",
        "hatsnap_blro",
        "hihatclarity_blro",
        "increasebody_blro",
        "increasedynamics_blro",
        "knockdynamic_blro",
        "loudlongbright_blro",
        "lowendenhancer_blro",
        "lowsgoboom_blro",
        "makemeahihat_blro",
        "multislap_blro",
        "sausageoftheyear_blro",
        "shakermaker_blro",
        "snappysnare_blro",
        "softtotrappy_blro",
        "squash_blro",
        "topenhancement_blro",
    };

    std::vector<EmbeddedPreset> findEmbeddedPresets()
    {
        std::vector<EmbeddedPreset> presets;

        for (auto* resource : resourceNames)
        {
            int size = 0;
            const auto* data = BelroBinaryData::getNamedResource (resource, size);

            // The entry keeps a pointer to the embedded bytes and does not copy them.
            if (data != nullptr && size > 0)
                presets.push_back ({ BelroBinaryData::getNamedResourceOriginalFilename (resource), data, size });
        }

        return presets;
    }
} // namespace

const std::vector<EmbeddedPreset>& getEmbeddedFactoryPresets()
{
    // A function-local static is initialised once, even with concurrent first calls, so the
    // returned reference stays valid.
    static const std::vector<EmbeddedPreset> presets = findEmbeddedPresets();
    return presets;
}
} // namespace belro
