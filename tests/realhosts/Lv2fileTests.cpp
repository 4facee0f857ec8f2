// The built LV2 bundle in Debian's lv2file, which renders a sound file through a plug-in without
// a JACK server or a window, and gives the plug-in no bounded block length.

#include "TestHome.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <memory>

// Last: Xlib's macros would rename names in the headers above.
#include "RealHost.h"

using namespace belro::test;

namespace
{
struct Level
{
    juce::int64 frames = 0;
    float peak = 0.0f;
};

Level levelOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::Range<float> levels[2];
    reader->readMaxLevels (0, reader->lengthInSamples, levels, 2);
    float peak = 0.0f;
    for (const auto& range : levels)
        peak = std::max ({ peak, -range.getStart(), range.getEnd() });
    return { reader->lengthInSamples, peak };
}

// With the limiter at -20 dB on its control port, the loop comes out whole and limited.
TEST (Lv2file, rendersTheDrumLoopThroughTheControlPortsValues)
{
    if (! juce::File ("/usr/bin/lv2file").existsAsFile())
        GTEST_SKIP() << "lv2file is missing: run scripts/install-deps.sh";
    ScopedTemporaryHome home;
    const auto bundles = juce::File (BELRO_LV2_BUNDLE).getParentDirectory().getFullPathName();
    setenv ("LV2_PATH", (bundles + ":/usr/lib/lv2").toRawUTF8(), 1);

    const juce::File loop (juce::String (BELRO_SOURCE_DIR) + "/resources/audio/drum-loop.wav");
    const auto rendered = home.getFolder().getChildFile ("rendered.wav");
    juce::String output;
    ASSERT_TRUE (runToEnd ({ "lv2file", "-i", loop.getFullPathName(), "-o", rendered.getFullPathName(), "-p", "threshold:-20", BELRO_LV2_URI },
                           std::chrono::seconds (60),
                           output))
        << output;

    const auto in = levelOf (loop);
    const auto out = levelOf (rendered);
    ASSERT_GT (in.peak, 0.5f);
    EXPECT_EQ (out.frames, in.frames);
    EXPECT_GT (out.peak, 0.05f);
    EXPECT_LT (out.peak, juce::Decibels::decibelsToGain (-19.0f));
}
} // namespace
