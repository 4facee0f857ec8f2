#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace belro::test
{
/** How long a test waits for what it needs before it gives up: long enough for a machine that is
    busy with other work, and still short of CTest's timeout. */
constexpr int messageLoopDeadlineMilliseconds = 20000;

/** Runs the message loop until the condition holds or the deadline passes, and returns whether it
    holds. The condition is checked between short turns of the loop, so a test goes on as soon as
    it can however slow the machine is. */
template <typename Condition>
bool runMessageLoopUntil (Condition&& condition, int timeoutMilliseconds = messageLoopDeadlineMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

/** Runs the message loop until every message posted before the call has been delivered: the
    queue is first in, first out, so a marker posted now arrives after all of them. Returns false
    when the marker did not arrive before the deadline. */
inline bool runPostedMessages (int timeoutMilliseconds = messageLoopDeadlineMilliseconds)
{
    const auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered]
                                     { *delivered = true; });
    return runMessageLoopUntil ([&]
                                { return *delivered; },
                                timeoutMilliseconds);
}
} // namespace belro::test
