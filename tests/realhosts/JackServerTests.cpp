// The JACK server that the host tests run on leaves nothing in /dev/shm however it ends: JACK's
// registry has room for eight servers, and every entry left there by a server that did not
// unregister stays until a server of the same name comes again.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>

// Last: Xlib's macros would rename names in the headers above.
#include "RealHost.h"

using namespace belro::test;

namespace
{
struct Ending
{
    const char* name;
    bool killed; // as the test's grace time ran out, or a crash
};

void PrintTo (const Ending& ending, std::ostream* stream)
{
    *stream << ending.name;
}

class JackServerEnding : public ::testing::TestWithParam<Ending>
{
};

TEST_P (JackServerEnding, leavesNothingInDevShmWithAClientConnected)
{
    for (const char* program : { "/usr/bin/jackd", "/usr/bin/jack_metro", "/usr/bin/jack_wait" })
        if (! juce::File (program).existsAsFile())
            GTEST_SKIP() << program << " is missing: run scripts/install-deps.sh";

    juce::String name;
    {
        DummyJackServer server;
        ASSERT_TRUE (server.start ("belro-jack"));
        name = server.getName();
        ASSERT_TRUE (jackLeftovers (name).contains ("registry"));

        Child client;
        ASSERT_TRUE (client.start ({ "jack_metro", "--bpm", "120" }));
        ASSERT_TRUE (waitUntil ([&name]
                                { return jackLeftovers (name).joinIntoString (" ").contains ("_metro"); },
                                std::chrono::seconds (30)))
            << jackLeftovers (name).joinIntoString (" ");

        if (GetParam().killed)
            kill (server.getProcessId(), SIGKILL);
        server.stop();
    }
    const auto leftovers = jackLeftovers (name);
    EXPECT_TRUE (leftovers.isEmpty()) << leftovers.joinIntoString (" ");
}

INSTANTIATE_TEST_SUITE_P (Endings,
                          JackServerEnding,
                          ::testing::Values (Ending { "stopped", false }, Ending { "killed", true }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
