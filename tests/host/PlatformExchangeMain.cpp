// belro-platform-exchange: the Linux side of the check that the Windows build sounds the same and
// that state chunks travel between the two.
//   write <folder>  renders the drum loop and saves a chunk, for the Windows suite to compare with
//   check <folder>  loads the chunk that the Windows suite saved; exits non-zero on a difference

#include "PlatformExchange.h"

#include <iostream>

using namespace belro::test;

namespace
{
int write (const juce::File& folder, const HostedBundle& bundle, const ParameterUnits& units)
{
    const auto audio = exchange::render (bundle, units);
    if (audio.getNumSamples() == 0 || ! folder.createDirectory()
        || ! exchange::writeRender (audio, exchange::renderFile (folder))
        || ! exchange::saveState (bundle, units, exchange::linuxState, exchange::stateFile (folder, "linux")))
    {
        std::cerr << "cannot write the render and the state chunk into " << folder.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

int check (const juce::File& folder, const HostedBundle& bundle)
{
    const auto differences = exchange::loadStateAndCompare (bundle, exchange::stateFile (folder, "windows"));
    for (const auto& line : differences)
        std::cerr << "Windows chunk in the Linux build: " << line << "\n";
    return differences.isEmpty() ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::String command (argc == 3 ? argv[1] : "");
    if (command != "write" && command != "check")
    {
        std::cerr << "usage: belro-platform-exchange write|check <folder>\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    HostedBundle bundle;
    if (! bundle.isLoaded())
    {
        std::cerr << "cannot load " << bundleUnderTest() << "\n";
        return 1;
    }

    ParameterUnits units;
    return command == "write" ? write (folder, bundle, units) : check (folder, bundle);
}
