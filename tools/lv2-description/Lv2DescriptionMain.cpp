// Writes the LV2 bundle's description (manifest.ttl, dsp.ttl, ui.ttl) next to the built module,
// as JUCE's own helper does, but with HOME pointing at a temporary folder: JUCE describes the
// plug-in by creating a processor, whose preset manager writes the factory presets into HOME.
// Then it corrects what JUCE's writer cannot express: the plug-in's class, the maintainer's empty
// homepage and e-mail (written as <>, which resolve to the file itself), and the host preset made
// from the placeholder program, which would restore nothing.
//   belro-lv2-description <path of the LV2 module>

#include <lv2/core/lv2.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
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

bool readText (const std::filesystem::path& file, std::string& text)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return in.good() || in.eof();
}

bool writeText (const std::filesystem::path& file, const std::string& text)
{
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}

/** Replaces the one occurrence of what; false when there is none, so that a changed JUCE writer
    stops the build instead of leaving the description uncorrected. */
bool replaceOnce (std::string& text, const std::string& what, const std::string& with)
{
    const auto at = text.find (what);
    if (at == std::string::npos || text.find (what, at + 1) != std::string::npos)
        return false;
    text.replace (at, what.size(), with);
    return true;
}

void eraseAll (std::string& text, const std::string& what)
{
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at))
        text.erase (at, what.size());
}

bool correctDsp (std::string& text)
{
    eraseAll (text, "\t\tfoaf:homepage <> ;\n");
    eraseAll (text, "\t\tfoaf:mbox <> ;\n");
    return replaceOnce (text, "\ta lv2:Plugin ;\n", "\ta lv2:Plugin , lv2:DynamicsPlugin ;\n");
}

// JUCE offers each program as a preset that only selects it; the one program is a placeholder.
bool correctManifest (std::string& text)
{
    const std::string presetStart = ":preset";
    for (auto at = text.find (presetStart); at != std::string::npos; at = text.find (presetStart))
    {
        const auto start = text.rfind ("\n<", at);
        const auto end = text.find (" .\n", at);
        if (start == std::string::npos || end == std::string::npos)
            return false;
        text.erase (start + 1, end + 3 - start);
    }
    return true;
}

int correct (const std::filesystem::path& bundle)
{
    const std::pair<const char*, bool (*) (std::string&)> files[] { { "dsp.ttl", correctDsp }, { "manifest.ttl", correctManifest } };
    for (const auto& [name, fix] : files)
    {
        std::string text;
        if (! readText (bundle / name, text) || ! fix (text) || ! writeText (bundle / name, text))
        {
            std::fprintf (stderr, "could not correct %s in %s\n", name, bundle.c_str());
            return 1;
        }
    }
    return 0;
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

    int result = describe (argv[1]);
    if (result == 0)
        result = correct (std::filesystem::absolute (argv[1]).parent_path());

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
