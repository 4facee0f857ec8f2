#pragma once

#include "ProcessorAccess.h"
#include "TestHome.h"
#include "gui/EditorContent.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

namespace belro::test
{
/** A processor with its own temporary HOME, for controls bound to the real parameters. */
struct ProcessorFixture : ::testing::Test
{
    ScopedTemporaryHome home;
    BelroAudioProcessor processor;
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *apvts.getParameter (id); }
};

/** The processor prepared for playback and fed silent blocks, as a host drives it while the
    editor is open. */
struct PlayingProcessorFixture : ProcessorFixture
{
    static constexpr int blockSize = 256;

    void prepare()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
    }

    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
};

/** Moves the display's pointer to a point of the screen and lets JUCE take in the display's
    report of the move before it returns. JUCE's own warp waits in its connection's queue until
    something flushes it, so the report could come at any later moment: during a drag it would
    carry no pressed button and end the drag. */
void warpDisplayPointer (juce::Point<int> screenPosition);

/** Waits until the window on the desktop is mapped and JUCE has taken in what the display said
    about it up to then (its exposure, the focus, the pointer's entry), so none of it arrives in
    the middle of a test; false when that did not happen before the deadline. */
bool waitUntilOnDisplay (juce::Component& window);

/** Writes a picture for looking at into the snapshot folder of the build; returns its file. */
inline juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (BELRO_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

/** Records what a component asks to repaint, as JUCE passes every repaint to the cache. */
struct RepaintRecorder : juce::CachedComponentImage
{
    juce::RectangleList<int> areas;
    int wholeRepaints = 0;

    void clear()
    {
        areas.clear();
        wholeRepaints = 0;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++wholeRepaints > 0; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}
};

/** The editor's main panel, which holds every control. */
inline belro::EditorContent& mainPanel (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* content = dynamic_cast<belro::EditorContent*> (child))
            return *content;

    throw std::logic_error ("the editor has no main panel");
}

inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** True when every channel, alpha included, is within the tolerance. */
inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
           && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

inline ::testing::AssertionResult pixelIsNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    const auto actual = image.getPixelAt (x, y);

    if (isNear (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** A mouse event on the component at the point, as JUCE would make it: with the left button held
    when buttonDown, and a drag once the point has left the place of the press. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition, bool buttonDown, int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             downPosition,
                             now,
                             numberOfClicks,
                             position != downPosition);
}

/** Sends a left-button press at the point straight to the component, as a click would. */
inline void pressMouse (juce::Component& component, juce::Point<float> position)
{
    component.mouseDown (makeMouseEvent (component, position, position, true));
}
} // namespace belro::test
