#pragma once

#include <juce_core/juce_core.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace belro::test
{
/** Records, through Linux's inotify, what happens to the entries of one folder from its
    construction on, so a test can see how a file was replaced: in one step, or by deleting the
    old file before the new one took its name. */
class DirectoryWatch
{
public:
    explicit DirectoryWatch (const juce::File& folder)
        : descriptor (inotify_init1 (IN_NONBLOCK))
    {
        if (descriptor >= 0)
            watch = inotify_add_watch (descriptor, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    }

    ~DirectoryWatch()
    {
        if (descriptor >= 0)
            close (descriptor);
    }

    bool isWatching() const { return watch >= 0; }

    /** The events so far, in order, as "deleted name", "moved away name", "created name" or
        "moved in name". */
    juce::StringArray takeEvents()
    {
        alignas (inotify_event) char buffer[16384];

        for (;;)
        {
            const auto length = read (descriptor, buffer, sizeof (buffer));
            if (length <= 0)
                break;

            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                const auto name = event->len > 0 ? juce::String::fromUTF8 (event->name) : juce::String();
                events.add (describe (event->mask) + " " + name);
                at += (ssize_t) sizeof (inotify_event) + (ssize_t) event->len;
            }
        }

        return std::exchange (events, {});
    }

    /** True when, among the events, the name was ever deleted or moved away. */
    static bool wasEverMissing (const juce::StringArray& events, const juce::String& name)
    {
        return events.contains ("deleted " + name) || events.contains ("moved away " + name);
    }

private:
    static juce::String describe (std::uint32_t mask)
    {
        if ((mask & IN_DELETE) != 0)
            return "deleted";
        if ((mask & IN_MOVED_FROM) != 0)
            return "moved away";
        if ((mask & IN_MOVED_TO) != 0)
            return "moved in";
        return "created";
    }

    int descriptor;
    int watch = -1;
    juce::StringArray events;
};
} // namespace belro::test
