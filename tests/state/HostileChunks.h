#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace belro::test
{
/** The main-thread stack a Windows host gives the plug-in; a reader that recursed once per
    element would overflow it on a chunk well inside the size bound. */
constexpr size_t hostStackBytes = 1024 * 1024;

/** Runs the work on a thread of its own with a host-sized stack, and waits for it. */
inline void runOnHostSizedStack (std::function<void()> work)
{
    struct Worker : juce::Thread
    {
        explicit Worker (std::function<void()> w) : juce::Thread ("host-sized stack", hostStackBytes), work (std::move (w)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    Worker worker (std::move (work));
    worker.startThread();
    worker.waitForThreadToExit (-1);
}

// Two chunk texts under the size bound whose nesting walked around a depth check in front of
// JUCE's recursive XML reader.

// A stray quote: a scan that reads everything after it as one quoted value sees two levels,
// while JUCE ends the element at the quote and nests every <b>.
inline std::string strayQuoteBeforeDeepNesting()
{
    std::string text (R"(<PARAMS><PARAM id="mix" value="0.1"/><a ")");
    for (int i = 0; i < 21800; ++i)
        text += "<b>";
    return text;
}

// Close tags inside the declaration, which JUCE skips as a whole, lower a scan's count.
inline std::string closeTagsInDeclarationBeforeDeepNesting()
{
    std::string text ("<?xml version=\"1.0\" ");
    constexpr int levels = 13000;
    for (int i = 0; i < levels; ++i)
        text += "</";
    text += "?><PARAMS>";
    for (int i = 0; i < levels; ++i)
        text += "<b>";
    return text;
}
} // namespace belro::test
