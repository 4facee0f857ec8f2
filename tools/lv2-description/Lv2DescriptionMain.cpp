// Writes the LV2 bundle's description (manifest.ttl, dsp.ttl, ui.ttl, presets.ttl) into the
// bundle folder, from the processor's parameters and the embedded factory bank. HOME points at a
// temporary folder meanwhile: the processor's preset manager writes the factory presets there.
//   belro-lv2-description <bundle folder> <module file name>

#include "platform/lv2/Lv2Turtle.h"
#include "processor/BelroAudioProcessor.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: belro-lv2-description <bundle folder> <module file name>\n");
        return 2;
    }

    const auto home = juce::File::createTempFile ("belro-lv2-description");
    if (! home.createDirectory())
        return 1;
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    bool written = false;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        BelroAudioProcessor processor;
        written = belro::lv2::writeBundleDescription (juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])), processor, argv[2]);
    }
    home.deleteRecursively();
    if (! written)
        std::fprintf (stderr, "could not write the description into %s\n", argv[1]);
    return written ? 0 : 1;
}
