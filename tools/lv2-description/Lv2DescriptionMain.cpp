// Writes the LV2 bundle's description (manifest.ttl, dsp.ttl, ui.ttl) next to the built module,
// as JUCE's own helper does, but with HOME pointing at a temporary folder: JUCE describes the
// plug-in by creating a processor, whose preset manager writes the factory presets into HOME.
//   belro-lv2-description <path of the LV2 module>

#include <lv2/core/lv2.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
// What JUCE's LV2 client offers its helper as extension data.
struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};

int describe (const char* libraryPath)
{
    void* library = dlopen (libraryPath, RTLD_LAZY);
    if (library == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return 1;
    }

    const auto getDescriptor = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = getDescriptor != nullptr ? getDescriptor (0) : nullptr;
    const auto* recall = descriptor != nullptr && descriptor->extension_data != nullptr
                             ? static_cast<const TurtleRecall*> (descriptor->extension_data ("https://lv2-extensions.juce.com/turtle_recall"))
                             : nullptr;
    if (recall == nullptr || recall->doRecall == nullptr)
    {
        std::fprintf (stderr, "%s is not a JUCE LV2 module\n", libraryPath);
        return 1;
    }

    return recall->doRecall (libraryPath);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: belro-lv2-description <module.so>\n");
        return 2;
    }

    std::string home = (std::filesystem::temp_directory_path() / "belro-lv2-description-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);

    const int result = describe (argv[1]);

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
