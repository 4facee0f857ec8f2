// The bundle's editor opened and closed by the host while audio runs, as a user clicking the
// plug-in window open and shut during playback does. Needs a display (Xvfb in CI).

#include "HostFixture.h"
#include "MessageLoop.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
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
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return editor->getWidth() > 0 && editor->getHeight() > 0; }))
            << round;
        editor.reset();
        ASSERT_TRUE (pumpMessages());
    }

    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}

/** Drum audio through the instance on a thread of its own, one 512-sample block per 512 samples'
    worth of wall-clock time, as a host's audio callback delivers it. */
class RealTimeAudio
{
public:
    explicit RealTimeAudio (juce::AudioProcessor& processor)
        : thread ([this, &processor]
                  { run (processor); })
    {
    }

    ~RealTimeAudio()
    {
        running = false;
        thread.join();
    }

    bool allFinite() const { return finite.load(); }
    int blocksProcessed() const { return blocks.load(); }

private:
    void run (juce::AudioProcessor& processor)
    {
        constexpr int blockSize = 512;
        const auto loop = drumLoop (2, 96000);
        juce::AudioBuffer<float> block (2, blockSize);
        const auto period = std::chrono::microseconds (blockSize * 1000000 / 48000);
        auto due = std::chrono::steady_clock::now();

        for (int start = 0; running.load(); start = (start + blockSize) % (loop.getNumSamples() - blockSize))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, loop, ch, start, blockSize);
            processBlock (processor, block);
            if (! belro::test::allFinite (block))
                finite = false;
            ++blocks;
            due += period;
            std::this_thread::sleep_until (due);
        }
    }

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** The instance's state with the interface size set, as a project saved at that size holds it. */
void storeInterfaceSize (juce::AudioPluginInstance& instance, int size)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    auto host = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (host, nullptr);
    auto* component = host->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (component->getAllSubText()));
    auto params = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (params, nullptr);
    params->setAttribute ("guiScale", size);

    chunk.reset();
    juce::AudioProcessor::copyXmlToBinary (*params, chunk);
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());
    state.reset();
    juce::AudioProcessor::copyXmlToBinary (*host, state);
    instance.setStateInformation (state.getData(), (int) state.getSize());
}

/** Takes a picture of a window as the display shows it, with ImageMagick's import; false when
    the tool is missing. */
bool screenshot (juce::Component& window, const juce::File& file)
{
    const auto area = window.getScreenBounds();
    juce::ChildProcess import;
    const juce::StringArray command { "import", "-window", "root", "-crop", juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY()), "+repage", file.getFullPathName() };

    if (! import.start (command))
        return false;

    import.waitForProcessToFinish (20000);
    return import.getExitCode() == 0 && file.existsAsFile();
}

TEST_F (HostEditor, theViewOpensTwentyTimesAtEachInterfaceSizeWhileAudioPlaysInRealTime)
{
    constexpr int widths[] = { 850, 1000, 1250 };
    constexpr int heights[] = { 493, 580, 725 };
    constexpr int blocksInASecondAndAHalf = 48000 * 3 / 2 / 512;

    auto instance = createPrepared (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ParameterUnits units;
    RealTimeAudio audio (*instance);

    const juce::File pictures (BELRO_SCREENSHOT_DIR);
    pictures.createDirectory();

    for (int size = 0; size < 3; ++size)
    {
        storeInterfaceSize (*instance, size);
        ASSERT_TRUE (pumpMessages());

        for (int round = 0; round < 20; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr) << size << " " << round;
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
            // Multi-band in the last round, so the picture shows the spectrum too.
            units.set (*instance, "bandMode", (float) ((round + 1) % 2));
            EXPECT_TRUE (runMessageLoopUntil ([&]
                                              { return editor->getWidth() == widths[size] && editor->getHeight() == heights[size]; }))
                << size << " " << round;
            EXPECT_EQ (editor->getWidth(), widths[size]) << size << " " << round;
            EXPECT_EQ (editor->getHeight(), heights[size]) << size << " " << round;

            if (round == 19)
            {
                // The picture shows the display after a second and a half of drum audio.
                const auto shown = audio.blocksProcessed();
                EXPECT_TRUE (runMessageLoopUntil ([&]
                                                  { return audio.blocksProcessed() >= shown + blocksInASecondAndAHalf; }));
                const auto file = pictures.getChildFile ("host-editor-size" + juce::String (size) + ".png");
                if (! screenshot (*editor, file))
                    std::cout << "ImageMagick's import is missing; no picture of the window\n";
            }

            editor.reset();
            ASSERT_TRUE (pumpMessages());
        }
    }

    EXPECT_GT (audio.blocksProcessed(), 0);
    EXPECT_TRUE (audio.allFinite());
}
} // namespace
