// The bundle's editor opened and closed by the host while audio runs, as a user clicking the
// plug-in window open and shut during playback does. Needs a display (Xvfb in CI).

#include "HostFixture.h"

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

using namespace belro::test;

namespace
{
// JUCE asks for the WM_STATE atom, which only a window manager creates; on a bare Xvfb the
// request fails. A JUCE application ignores such errors with its own handler, but inside a
// host that handler is the host's job, and Xlib's default one exits the process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

class HostEditor : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        XSetErrorHandler (ignoreXError);
    }
};

TEST_F (HostEditor, editorOpensAndClosesRepeatedlyWhileAudioRuns)
{
    auto instance = createPrepared (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ParameterUnits units;

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
                       {
        auto loop = drumLoop (2, 48000);
        juce::AudioBuffer<float> block (2, 512);
        for (int start = 0; running.load(); start = (start + 512) % (loop.getNumSamples() - 512))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, loop, ch, start, 512);
            processBlock (*instance, block);
            if (! allFinite (block))
                finite = false;
        } });

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << round;
        editor->addToDesktop (0);
        editor->setVisible (true);
        units.set (*instance, "bandMode", (float) (round % 2));
        units.set (*instance, "threshold", -3.0f * (float) round);
        pumpMessages (150);
        EXPECT_GT (editor->getWidth(), 0) << round;
        EXPECT_GT (editor->getHeight(), 0) << round;
        editor.reset();
        pumpMessages (20);
    }

    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}
} // namespace
