// The editor worked by the keyboard alone, through a real window: keys go in through the
// window's peer as the windowing system hands them over, and what Tab leaves on the screen is
// read back from the editor's own picture.

#include "GuiTestSupport.h"
#include "MessageLoop.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/Drawing.h"
#include "gui/FocusRing.h"
#include "gui/Palette.h"

#include <cmath>
#include <stdexcept>

using namespace belro;

namespace
{
/** Counts the change gestures a parameter reports, as a host hears them, and notes what it
    reports in order: "begin", "change" and "end". */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { events.add ("change"); }
    void parameterGestureChanged (int, bool starting) override
    {
        ++(starting ? begun : ended);
        events.add (starting ? "begin" : "end");
    }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
    juce::StringArray events;
};

/** Where a picture of the editor shows the focus ring that appeared between two pictures: the
    pixels that changed to the accent colour. */
struct Ring
{
    juce::Rectangle<int> bounds;
    int pixels = 0;
    bool centreIsRing = false;
};

Ring findNewRing (const juce::Image& before, const juce::Image& after)
{
    constexpr int accentTolerance = 40;
    std::vector<juce::Point<int>> found;

    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            if (const auto now = after.getPixelAt (x, y); test::isNear (now, palette::accent, accentTolerance) && ! test::isNear (before.getPixelAt (x, y), now, 8))
                found.push_back ({ x, y });

    Ring ring;
    ring.pixels = (int) found.size();

    if (found.empty())
        return ring;

    ring.bounds = juce::Rectangle<int> (found.front(), found.front());
    for (const auto p : found)
        ring.bounds = ring.bounds.getUnion ({ p.x, p.y, 1, 1 });

    const auto centre = ring.bounds.getCentre();
    ring.centreIsRing = std::find (found.begin(), found.end(), centre) != found.end();
    return ring;
}

/** The window of the open preset menu, which JUCE puts on the desktop as a window of its own;
    nullptr once it has been deleted. */
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu")
            return c;

    return nullptr;
}

bool menuIsOpen()
{
    auto* menu = findMenuWindow();
    return menu != nullptr && menu->isVisible();
}

/** A closed menu's window goes, and its callback runs, from the message loop: until then it
    still counts as an active menu. */
bool menuIsGone() { return findMenuWindow() == nullptr; }
} // namespace

class KeyboardTest : public test::ProcessorFixture
{
protected:
    std::unique_ptr<BelroAudioProcessorEditor> editor;
    juce::ComponentPeer* peer = nullptr;

    void SetUp() override
    {
        test::setParameter (processor, "bandMode", 0.0f);
        editor = std::make_unique<BelroAudioProcessorEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (test::waitUntilOnDisplay (*editor));
        peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        content().timerCallback();
        ASSERT_TRUE (focus (content()));
        // A menu closes itself while JUCE has not heard from the display that a window of the
        // process holds the focus.
        ASSERT_TRUE (test::runMessageLoopUntil ([]
                                                { return juce::Process::isForegroundProcess(); }));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
    }

    EditorContent& content() { return test::mainPanel (*editor); }
    static juce::Component& child (juce::Component& parent, const char* id)
    {
        if (auto* found = parent.findChildWithID (id))
            return *found;

        throw std::logic_error (std::string ("no control ") + id);
    }

    juce::Component& control (const char* id) { return child (content(), id); }
    juce::Component& inDisplay (const char* id) { return child (control ("display"), id); }

    /** Gives the component the focus and lets the ring follow, which JUCE tells of the change
        from the message loop; false when the component did not take the focus. */
    static bool focus (juce::Component& c)
    {
        c.grabKeyboardFocus();
        return test::runPostedMessages() && c.hasKeyboardFocus (false);
    }

    /** Sends the key through the window, then runs what it posted: the ring following the
        focus, a button's click, a menu's choice. */
    bool press (const juce::KeyPress& key)
    {
        const auto used = peer->handleKeyPress (key);
        EXPECT_TRUE (test::runPostedMessages()) << key.getTextDescription();
        return used;
    }

    bool tab() { return press (juce::KeyPress (juce::KeyPress::tabKey)); }

    /** Tabs from the panel until the component has the focus; false when a round never reaches it. */
    bool tabTo (juce::Component& target)
    {
        for (int i = 0; i < 60 && ! target.hasKeyboardFocus (false); ++i)
            tab();

        return target.hasKeyboardFocus (false);
    }

    /** What a screen reader calls the focused control, or its ID where it has no handler. */
    static juce::String describe (juce::Component* c)
    {
        if (c == nullptr)
            return "nothing";

        if (auto* handler = c->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
            return handler->getTitle();

        return c->getComponentID();
    }

    /** Every Tab stop of one round, starting from the panel. */
    juce::StringArray tabRound()
    {
        EXPECT_TRUE (focus (content()));
        juce::StringArray visited;

        for (int i = 0; i < 60; ++i)
        {
            EXPECT_TRUE (tab());
            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            if (! visited.isEmpty() && describe (focused) == visited[0])
                break;

            visited.add (describe (focused));
        }

        return visited;
    }

    float value (const char* parameterId) { return processor.apvts.getRawParameterValue (parameterId)->load(); }

    juce::Image picture() { return test::render (*editor); }

    juce::Rectangle<int> boundsInEditor (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); }

    /** What a control's focus ring goes round: its bounds, or the area it chose instead. */
    juce::Rectangle<int> ringAreaInEditor (juce::Component& c)
    {
        auto area = c.getLocalBounds();

        if (auto* chosen = dynamic_cast<FocusRingArea*> (&c); chosen != nullptr && ! chosen->getFocusRingArea().isEmpty())
            area = chosen->getFocusRingArea();

        return editor->getLocalArea (&c, area);
    }
};

TEST_F (KeyboardTest, tabVisitsEveryControlInReadingOrderWithTheDisplaysLinesAndTogglesInside)
{
    EXPECT_EQ (tabRound().joinIntoString (", "),
               "Previous preset, Preset, Next preset, Settings and credits, Transients 1, Input Gain, "
               "Threshold, Mute Button 1, Solo Button 1, Mute Button 2, Solo Button 2, Mute Button 3, Solo Button 3, "
               "Low crossover, High crossover, Length 1, Output Gain, Band mode, Clip mode, "
               "NYC, Mix, Presence, Air, Threshold, Bypass");

    test::setParameter (processor, "bandMode", 1.0f);
    content().timerCallback();
    control ("display").resized();
    EXPECT_EQ (tabRound().joinIntoString (", "),
               "Previous preset, Preset, Next preset, Settings and credits, Transients, Input Gain, Threshold, "
               "Length, Output Gain, Band mode, Clip mode, NYC, Mix, Presence, Air, Threshold, Bypass")
        << "in single-band mode the hidden toggles and crossovers are no stops";
}

TEST_F (KeyboardTest, everyControlReachedByTabShowsOneAccentRingAroundItAtEverySize)
{
    for (int size = 0; size < 3; ++size)
    {
        editor->setInterfaceSize (size);
        ASSERT_TRUE (test::runPostedMessages());

        // The main panel's controls, then the settings card's, which Tab reaches once the gear opened it.
        for (const auto inSettings : { false, true })
        {
            if (inSettings)
            {
                dynamic_cast<juce::Button&> (control ("settingsButton")).triggerClick();
                // The click comes from the message loop, and the card then fades in: a picture
                // taken during the fade differs from the next in more than the ring.
                auto& panel = control ("settingsPanel");
                ASSERT_TRUE (test::runMessageLoopUntil ([&]
                                                        { return panel.isVisible() && panel.getAlpha() >= 1.0f; }));
            }

            auto& holder = inSettings ? control ("settingsPanel") : content();
            ASSERT_TRUE (focus (holder));
            const auto unfocused = picture();
            std::vector<juce::Component*> seen;

            for (int i = 0; i < 60; ++i)
            {
                tab();
                auto* focused = juce::Component::getCurrentlyFocusedComponent();
                ASSERT_NE (focused, nullptr);

                if (std::find (seen.begin(), seen.end(), focused) != seen.end())
                    break;

                seen.push_back (focused);
                const auto where = describe (focused) + " at size " + juce::String (size);
                const auto control = ringAreaInEditor (*focused);
                const auto ring = findNewRing (unfocused, picture());

                ASSERT_GT (ring.pixels, 0) << where << ": no ring";
                EXPECT_TRUE (control.expanded (5).contains (ring.bounds)) << where << ": the ring " << ring.bounds.toString() << " strays from " << control.toString();
                EXPECT_TRUE (ring.bounds.contains (control.reduced (1))) << where << ": the ring " << ring.bounds.toString() << " does not surround " << control.toString();
                EXPECT_GE (ring.pixels, (ring.bounds.getWidth() + ring.bounds.getHeight()) * 3 / 2) << where << ": the ring is broken";
                EXPECT_FALSE (ring.centreIsRing) << where << ": a ring, not a patch";
            }

            EXPECT_GE (seen.size(), inSettings ? 9u : 25u);
        }

        control ("settingsPanel").setVisible (false);
    }
}

TEST_F (KeyboardTest, aClickFocusesNoControlAndLeavesNoRing)
{
    const auto centreOf = [this] (juce::Component& c)
    { return boundsInEditor (c).getCentre(); };
    const auto slider = [this] (const char* id) -> juce::Component&
    { return *control (id).getChildComponent (0); };

    struct Case
    {
        const char* kind;
        juce::Component* target;
    };

    for (const auto& c : { Case { "icon button", control ("presetBar").getChildComponent (0) },
                           Case { "preset field", control ("presetBar").getChildComponent (1) },
                           Case { "knob", &slider ("mixKnob") },
                           Case { "fader", &slider ("transientShaper") },
                           Case { "switch", &control ("clipModeSwitch") },
                           Case { "M/S toggle", control ("display").getChildComponent (1) },
                           Case { "display line", &inDisplay ("lowCrossoverHandle") } })
    {
        const auto point = centreOf (*c.target);
        const auto send = [this, point] (juce::ModifierKeys buttons)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, point.toFloat(), buttons, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
            ASSERT_TRUE (test::runPostedMessages());
        };
        test::warpDisplayPointer (editor->localPointToGlobal (point));
        send ({});
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        send ({});
        juce::PopupMenu::dismissAllActiveMenus();
        // Closing the menu gives the focus back, and the ring follows it, from the message loop.
        ASSERT_TRUE (test::runMessageLoopUntil (menuIsGone)) << c.kind;
        ASSERT_TRUE (test::runPostedMessages());

        EXPECT_FALSE (c.target->hasKeyboardFocus (false)) << c.kind;
        const auto afterClick = picture();
        ASSERT_TRUE (focus (content()));
        EXPECT_EQ (findNewRing (picture(), afterClick).pixels, 0) << c.kind << ": the click left a ring";
    }
}

TEST_F (KeyboardTest, thePresetFieldIsATabStopThatOpensTheMenuOnReturnSpaceOrDown)
{
    auto& field = *control ("presetBar").getChildComponent (1);
    ASSERT_TRUE (tabTo (field));

    auto* handler = field.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (handler->getTitle(), "Preset");
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Init");

    struct Case
    {
        juce::KeyPress key;
        bool opens;
    };

    for (const auto& c : { Case { juce::KeyPress (juce::KeyPress::returnKey), true },
                           Case { juce::KeyPress (juce::KeyPress::spaceKey), true },
                           Case { juce::KeyPress (juce::KeyPress::downKey), true },
                           Case { juce::KeyPress (juce::KeyPress::upKey), false },
                           Case { juce::KeyPress ('a'), false } })
    {
        ASSERT_TRUE (focus (field));
        EXPECT_EQ (press (c.key), c.opens) << c.key.getTextDescription();
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.opens) << c.key.getTextDescription();
        ASSERT_TRUE (test::runMessageLoopUntil (menuIsGone)) << c.key.getTextDescription();
    }

    // The whole way by keys: open, down past "Init" to the next factory preset, choose it. The
    // pointer is kept off the menu, which would otherwise light the item under it.
    const juce::Point<int> awayFromTheMenu { 5, editor->getHeight() - 5 };
    test::warpDisplayPointer (editor->localPointToGlobal (awayFromTheMenu));
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, awayFromTheMenu.toFloat(), {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    ASSERT_TRUE (test::runPostedMessages());
    ASSERT_TRUE (focus (field));
    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::runMessageLoopUntil (menuIsOpen));
    ASSERT_TRUE (test::waitUntilOnDisplay (*findMenuWindow()));
    press (juce::KeyPress (juce::KeyPress::downKey));
    press (juce::KeyPress (juce::KeyPress::downKey));
    press (juce::KeyPress (juce::KeyPress::returnKey));
    // The choice closes the menu and loads the preset from the message loop.
    ASSERT_TRUE (test::runMessageLoopUntil (menuIsGone));
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), processor.presetManager.getFactoryNames()[1]);
    EXPECT_TRUE (field.hasKeyboardFocus (false)) << "the field keeps the focus for the next key";
}

TEST_F (KeyboardTest, theDisplaysLinesMoveByOneStepGoToTheirEndsAndSpeakTheirValues)
{
    struct Case
    {
        const char* handle;
        const char* parameter;
        const char* title;
        // One step from a value, as the line moves on the display: decibels for the threshold,
        // a hundredth of the spectrum's three decades for a crossover.
        std::function<float (float, int)> step;
    };

    const auto decibelStep = [] (float v, int direction)
    { return v + 0.5f * (float) direction; };
    const auto frequencyStep = [] (float v, int direction)
    { return v * std::pow (1000.0f, 0.01f * (float) direction); };

    test::setParameter (processor, "threshold", -20.0f);
    ASSERT_TRUE (test::runPostedMessages());

    for (const auto& c : { Case { "thresholdHandle", "threshold", "Threshold", decibelStep },
                           Case { "lowCrossoverHandle", "xoverLow", "Low crossover", frequencyStep },
                           Case { "highCrossoverHandle", "xoverHigh", "High crossover", frequencyStep } })
    {
        auto& handle = inDisplay (c.handle);
        content().grabKeyboardFocus();
        ASSERT_TRUE (tabTo (handle)) << c.handle;

        auto& parameter = *processor.apvts.getParameter (c.parameter);
        const auto& range = parameter.getNormalisableRange();
        GestureCounter gestures (parameter);
        const auto start = value (c.parameter);
        const auto near = [] (float expected)
        { return std::abs (expected) * 1.0e-4f + 1.0e-3f; };

        for (const auto& [key, direction] : { std::pair { juce::KeyPress::upKey, +1 }, std::pair { juce::KeyPress::downKey, -1 }, std::pair { juce::KeyPress::rightKey, +1 }, std::pair { juce::KeyPress::leftKey, -1 } })
        {
            const auto before = value (c.parameter);
            EXPECT_TRUE (press (juce::KeyPress (key))) << c.handle;
            EXPECT_NEAR (value (c.parameter), c.step (before, direction), near (before)) << c.handle << " key " << key;
        }
        EXPECT_NEAR (value (c.parameter), start, near (start)) << c.handle;

        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::homeKey)));
        EXPECT_EQ (value (c.parameter), range.start) << c.handle;
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_EQ (value (c.parameter), range.start) << c.handle << " stays at its end";
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::endKey)));
        EXPECT_EQ (value (c.parameter), range.end) << c.handle;
        // The Down at the end changes nothing, and the host hears nothing of it.
        EXPECT_EQ (gestures.begun, 6) << c.handle << ": one gesture per key that moved the line";
        EXPECT_EQ (gestures.ended, 6) << c.handle;

        EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::spaceKey))) << c.handle << ": Space goes on to the host";
        EXPECT_EQ (value (c.parameter), range.end) << c.handle;

        auto* handler = handle.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider) << c.handle;
        EXPECT_EQ (handler->getTitle(), c.title);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), parameter.getCurrentValueAsText()) << c.handle;
        test::setParameter (processor, c.parameter, start);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), parameter.getCurrentValueAsText()) << c.handle;
    }
}

TEST_F (KeyboardTest, spaceFlipsATabbedToggleOfTheDisplayWhichSpeaksItsNameAndValue)
{
    auto& display = control ("display");
    // The display holds its toggles first, band by band, mute before solo.
    int index = 0;
    for (const auto* id : { "muteBand1", "soloBand1", "muteBand2", "soloBand2", "muteBand3", "soloBand3" })
    {
        auto& toggle = *display.getChildComponent (index++);
        content().grabKeyboardFocus();
        ASSERT_TRUE (tabTo (toggle)) << id;

        auto& parameter = *processor.apvts.getParameter (id);
        const auto before = value (id);
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey))) << id;
        EXPECT_EQ (value (id), 1.0f - before) << id;

        auto* handler = toggle.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), parameter.getName (64)) << id;
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), parameter.getCurrentValueAsText()) << id;
    }
}

TEST_F (KeyboardTest, eachArrowKeyStepsAFocusedKnobOrFaderInsideAGestureOfItsOwn)
{
    struct Case
    {
        const char* control;
        const char* parameter;
    };

    const juce::StringArray oneGesture { "begin", "change", "end" };

    for (const auto& c : { Case { "inputGainKnob", "inputGain" }, Case { "mixKnob", "mix" }, Case { "thresholdKnob", "threshold" }, Case { "transientShaper", "transBand1" }, Case { "lengthShaper", "lenBand1" } })
    {
        auto& slider = *control (c.control).getChildComponent (0);
        content().grabKeyboardFocus();
        ASSERT_TRUE (tabTo (slider)) << c.control;

        auto& parameter = *processor.apvts.getParameter (c.parameter);
        const auto& range = parameter.getNormalisableRange();
        test::setParameter (processor, c.parameter, range.convertFrom0to1 (0.5f));
        ASSERT_TRUE (test::runPostedMessages());
        GestureCounter gestures (parameter);

        for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::rightKey, juce::KeyPress::leftKey })
        {
            gestures.events.clear();
            const auto before = value (c.parameter);
            EXPECT_TRUE (press (juce::KeyPress (key))) << c.control << " " << juce::KeyPress (key).getTextDescription();
            EXPECT_NE (value (c.parameter), before) << c.control << " " << juce::KeyPress (key).getTextDescription();
            EXPECT_EQ (gestures.events, oneGesture) << c.control << " " << juce::KeyPress (key).getTextDescription() << ": " << gestures.events.joinIntoString (" ");
        }

        // At an end a step moves nothing, and the host hears nothing of it.
        for (const auto& [end, key] : { std::pair { juce::KeyPress::endKey, juce::KeyPress::upKey }, std::pair { juce::KeyPress::homeKey, juce::KeyPress::leftKey } })
        {
            press (juce::KeyPress (end));
            gestures.events.clear();
            press (juce::KeyPress (key));
            EXPECT_EQ (gestures.events, juce::StringArray()) << c.control << " " << juce::KeyPress (key).getTextDescription() << ": " << gestures.events.joinIntoString (" ");
        }
    }
}

// A ring that crossed what a control shows beside it would hide it: the ring either takes such a
// thing in or keeps off it.
TEST_F (KeyboardTest, theFocusRingKeepsClearOfAKnobsValueAndOfTheThresholdsTags)
{
    FocusRing* ring = nullptr;
    for (auto* child : content().getChildren())
        if (auto* r = dynamic_cast<FocusRing*> (child))
            ring = r;
    ASSERT_NE (ring, nullptr);

    const auto clearOf = [&ring] (juce::Rectangle<int> shown)
    {
        const auto r = ring->getBounds();
        return ! r.intersects (shown) || r.reduced ((int) focusRingThickness).contains (shown);
    };

    for (const auto* id : { "inputGainKnob", "mixKnob", "thresholdKnob" })
    {
        auto& knob = control (id);
        auto& slider = *knob.getChildComponent (0);
        content().grabKeyboardFocus();
        ASSERT_TRUE (tabTo (slider)) << id;
        ASSERT_EQ (ring->getControl(), &slider) << id;
        ASSERT_TRUE (ring->isVisible()) << id;

        // The value's pill lies in the knob's bottom 16 pixels.
        const auto pill = content().getLocalArea (&knob, knob.getLocalBounds().removeFromBottom (16));
        EXPECT_TRUE (clearOf (pill)) << id << ": ring " << ring->getBounds().toString() << ", pill " << pill.toString();
    }

    auto& handle = inDisplay ("thresholdHandle");

    // At 0 dB the tags lie under the line, at -20 dB above it.
    for (const auto db : { 0.0f, -20.0f })
    {
        // The display's timer moves the line to the parameter.
        const auto from = handle.getBounds();
        const bool moves = value ("threshold") != db;
        test::setParameter (processor, "threshold", db);
        ASSERT_TRUE (test::runMessageLoopUntil ([&]
                                                { return ! moves || handle.getBounds() != from; }));
        content().grabKeyboardFocus();
        ASSERT_TRUE (tabTo (handle)) << db;
        ASSERT_EQ (ring->getControl(), &handle);
        ASSERT_TRUE (ring->isVisible());

        // The line runs through the middle of its handle; the tags are 13 pixels tall, 3 under
        // the line or 4 above it.
        const auto line = content().getLocalArea (&handle, handle.getLocalBounds()).getCentreY();
        const auto top = db == 0.0f ? line + 3 : line - 17;
        const auto tags = juce::Rectangle<int> (ring->getX() + 4, top, ring->getWidth() - 8, 13);
        EXPECT_TRUE (clearOf (tags)) << db << " dB: ring " << ring->getBounds().toString() << ", tags " << tags.toString();
    }
}

TEST_F (KeyboardTest, homeAndEndSendAFocusedKnobOrFaderToItsEndsAndSpaceGoesOnToTheHost)
{
    struct Case
    {
        const char* control;
        const char* parameter;
    };

    for (const auto& c : { Case { "inputGainKnob", "inputGain" }, Case { "mixKnob", "mix" }, Case { "thresholdKnob", "threshold" }, Case { "transientShaper", "transBand1" }, Case { "lengthShaper", "lenBand1" } })
    {
        auto& slider = *control (c.control).getChildComponent (0);
        content().grabKeyboardFocus();
        ASSERT_TRUE (tabTo (slider)) << c.control;

        auto& parameter = *processor.apvts.getParameter (c.parameter);
        const auto& range = parameter.getNormalisableRange();
        GestureCounter gestures (parameter);

        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::endKey))) << c.control;
        EXPECT_EQ (value (c.parameter), range.end) << c.control;
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::homeKey))) << c.control;
        EXPECT_EQ (value (c.parameter), range.start) << c.control;
        EXPECT_EQ (gestures.begun, 2) << c.control << ": one gesture per key";
        EXPECT_EQ (gestures.ended, 2) << c.control;

        EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::spaceKey))) << c.control << ": Space goes on to the host";
        EXPECT_EQ (value (c.parameter), range.start) << c.control;
        EXPECT_TRUE (slider.hasKeyboardFocus (false)) << c.control;
    }
}
