#include "Lv2MessageLoop.h"

// JUCE's loop classes need the X11 declarations, whose macros must stay out of every other file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace belro::lv2
{
struct MessageThreadUse::Shared
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

MessageThreadUse::MessageThreadUse()
    : shared (std::make_unique<Shared>())
{
}

MessageThreadUse::~MessageThreadUse() = default;

struct HostDrivenLoop::Shared
{
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};

HostDrivenLoop::HostDrivenLoop()
    : shared (std::make_unique<Shared>())
{
}

HostDrivenLoop::~HostDrivenLoop() = default;

void HostDrivenLoop::processPendingEvents()
{
    shared->loop->processPendingEvents();
}
} // namespace belro::lv2
