#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace belro::test
{
/** Points HOME at a fresh temporary folder for the life of the object, so a processor's
    preset manager never touches the developer's real application-data folder. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      // The process id keeps test processes that ctest runs in parallel apart.
                      .getNonexistentChildFile ("belro-home-" + juce::String (getpid()), "", false))
    {
        folder.createDirectory();
#if ! JUCE_WINDOWS
        // Windows gives JUCE the application-data folder from the shell, not from HOME; the
        // Windows suite runs in a Wine prefix of its own instead.
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        // The trash lies under XDG_DATA_HOME when it is set; without it, under the new HOME.
        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            previousDataHome = old;
        unsetenv ("XDG_DATA_HOME");
#endif
    }

    ~ScopedTemporaryHome()
    {
#if ! JUCE_WINDOWS
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        if (previousDataHome.isNotEmpty())
            setenv ("XDG_DATA_HOME", previousDataHome.toRawUTF8(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
#endif
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const { return folder; }

private:
    juce::File folder;
    juce::String previous, previousDataHome;
};
} // namespace belro::test
