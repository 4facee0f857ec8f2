#pragma once

#include <memory>

namespace belro::lv2
{
/** JUCE's message loop for plug-ins on Linux runs on a thread of its own while no editor is open;
    each plug-in instance keeps that thread while it lives. */
class MessageThreadUse
{
public:
    MessageThreadUse();
    ~MessageThreadUse();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

/** While an editor is open, the host's UI thread runs the message loop instead, through the UI's
    idle calls. */
class HostDrivenLoop
{
public:
    HostDrivenLoop();
    ~HostDrivenLoop();

    void processPendingEvents();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};
} // namespace belro::lv2
