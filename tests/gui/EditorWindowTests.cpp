// The pointer and the keyboard reaching the controls through a real window: mouse and key
// events go in through the window's peer, as the windowing system hands them over.

#include "GuiTestSupport.h"
#include "MessageLoop.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/Knobs.h"
#include "gui/PresetBar.h"
#include "gui/SettingsPanel.h"
#include "presets/PresetManager.h"

#include <set>

using namespace belro;

namespace
{
void sendMouseEvent (juce::Component& window, juce::Point<int> position, juce::ModifierKeys buttons)
{
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                        position.toFloat(),
                                        buttons,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
    ASSERT_TRUE (test::runPostedMessages());
}

/** A pointer move to a point of the window. JUCE asks the display where the pointer is when it
    decides whether it is over a component, so the display's pointer is moved there too. (Not
    during a drag: the display's own move would carry no pressed button and end it.) */
void movePointer (juce::Component& window, juce::Point<int> position)
{
    test::warpDisplayPointer (window.localPointToGlobal (position));
    sendMouseEvent (window, position, {});
}

/** A knob that remembers which parts of it were repainted. */
class WatchedKnob : public LabeledKnob
{
public:
    using LabeledKnob::LabeledKnob;

    void paint (juce::Graphics& g) override
    {
        // The clip is in the knob's own coordinates, as the pill is. The union is one bounding
        // box, so two separate repaints also cover the gap between them; it grows until a test
        // empties it.
        painted = painted.getUnion (g.getClipBounds());
        LabeledKnob::paint (g);
    }

    juce::Rectangle<int> painted;
};

// The brightest red in an area: the pill's text is accentLight (red 0x9D) when lit and accent
// (red 0x35) otherwise.
int maxRed (const juce::Image& image, juce::Rectangle<int> area)
{
    // Red 0x9D is 157 and 0x35 is 53, so the tests' limits of above 130 for lit and below 90 for
    // unlit leave room for antialiased text on either side. An empty area gives 0.
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
    return best;
}
} // namespace

class KnobHover : public test::ProcessorFixture
{
protected:
    BelroLookAndFeel lookAndFeel;
    juce::Component window;
    WatchedKnob knob { apvts, "mix", "MIX", 1.0f };
    // The value band at the bottom of an 86 × 94 knob, below the slider (which ends at y = 77).
    const juce::Rectangle<int> pill { 0, 78, 86, 16 };

    void SetUp() override
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (100, 100, 200, 200);
        knob.setBounds (50, 50, 86, 94);
        window.addAndMakeVisible (knob);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (test::waitUntilOnDisplay (window));
        ASSERT_LT (knob.slider.getBottom(), pill.getY());
    }

    void TearDown() override { window.setLookAndFeel (nullptr); }

    juce::Rectangle<int> repaintedAfterMovingTo (juce::Point<int> position)
    {
        knob.painted = {};
        movePointer (window, position);
        test::runMessageLoopUntil ([this]
                                   { return knob.painted.intersects (pill); });
        return knob.painted;
    }
};

TEST_F (KnobHover, thePillLightsWhenThePointerEntersTheKnobAndGoesOutWhenItLeaves)
{
    const auto overSlider = knob.getBounds().getCentre();

    EXPECT_TRUE (repaintedAfterMovingTo (overSlider).intersects (pill)) << "entering repaints the pill";
    ASSERT_TRUE (knob.slider.isMouseOver());
    // The snapshot also goes through the knob's paint and adds to its record, so the repaint check
    // has to come before it.
    EXPECT_GT (maxRed (test::render (knob), pill), 130) << "lit";

    EXPECT_TRUE (repaintedAfterMovingTo ({ 10, 10 }).intersects (pill)) << "leaving repaints the pill";
    ASSERT_FALSE (knob.slider.isMouseOver());
    EXPECT_LT (maxRed (test::render (knob), pill), 90) << "unlit";
}

TEST_F (KnobHover, thePillGoesOutWhenADragEndsAwayFromTheKnob)
{
    const auto centre = knob.getBounds().getCentre();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    movePointer (window, centre);
    sendMouseEvent (window, centre, left);
    sendMouseEvent (window, { 10, 10 }, left);
    ASSERT_TRUE (knob.slider.isMouseOverOrDragging()) << "still dragging outside";
    knob.painted = {};
    sendMouseEvent (window, { 10, 10 }, {});
    test::warpDisplayPointer (window.localPointToGlobal (juce::Point<int> { 10, 10 }));

    EXPECT_TRUE (test::runMessageLoopUntil ([this]
                                            { return ! knob.slider.isMouseOverOrDragging() && knob.painted.intersects (pill); }))
        << "hovered " << knob.slider.isMouseOverOrDragging() << ", repainted " << knob.painted.toString();
    EXPECT_LT (maxRed (test::render (knob), pill), 90);
}

class EditorKeyboard : public test::ProcessorFixture
{
protected:
    std::unique_ptr<BelroAudioProcessorEditor> editor;
    // Owned by the editor's window, so it is not valid once the editor is reset.
    juce::ComponentPeer* peer = nullptr;

    void SetUp() override
    {
        editor = std::make_unique<BelroAudioProcessorEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (test::waitUntilOnDisplay (*editor));
        peer = editor->getPeer();
    }

    void TearDown() override { editor.reset(); }

    // Finds direct children of the main panel only, and the ID must exist because the result is
    // dereferenced unchecked.
    juce::Component& control (const char* id) { return *test::mainPanel (*editor).findChildWithID (id); }

    /** The panel's control that holds the keyboard focus, by its ID. */
    juce::String focusedControl()
    {
        auto& content = test::mainPanel (*editor);
        // Focus may sit on an inner part, such as the slider inside a knob, so the walk climbs to
        // the ancestor directly under the panel. The result is empty when nothing has focus or the
        // focus lies elsewhere.
        for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
            if (c->getParentComponent() == &content)
                return c->getComponentID();
        return {};
    }
};

TEST_F (EditorKeyboard, tabWalksTheBottomRowLeftToRightThroughTheWindow)
{
    control ("bandModeSwitch").grabKeyboardFocus();
    ASSERT_EQ (focusedControl(), "bandModeSwitch");

    juce::StringArray visited { focusedControl() };
    // Seven presses after the starting control give the eight IDs compared below.
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
        visited.add (focusedControl());
    }

    EXPECT_EQ (visited.joinIntoString (" "), "bandModeSwitch clipModeSwitch nycKnob mixKnob presenceKnob airKnob thresholdKnob bypassButton");

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (focusedControl(), "thresholdKnob") << "Shift-Tab goes back";
}

TEST_F (EditorKeyboard, tabStaysInsideTheOpenSettingsPanelAndEscapeClosesIt)
{
    auto& settingsButton = dynamic_cast<juce::Button&> (control ("settingsButton"));
    settingsButton.triggerClick();
    auto& panel = control ("settingsPanel");
    ASSERT_TRUE (test::runMessageLoopUntil ([&]
                                            { return panel.isVisible(); }));

    const auto focusIsInPanel = [&]
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && focused != &panel && panel.isParentOf (focused);
    };
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &panel) << "opening gives the panel itself the focus";

    // Into the panel's controls, around them and back to the first, never to the controls behind it.
    std::set<juce::Component*> visited;
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
        ASSERT_TRUE (focusIsInPanel()) << "step " << i;
        visited.insert (juce::Component::getCurrentlyFocusedComponent());
    }
    EXPECT_GE (visited.size(), 6u) << "the size buttons, the links and the preset folder buttons";

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (focusIsInPanel()) << "Shift-Tab too";

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (EditorKeyboard, arrowKeysMoveAFocusedKnobOrShaperByOneStep)
{
    struct Case
    {
        const char* control;
        const char* parameter;
    };

    for (const auto& c : { Case { "thresholdKnob", "threshold" }, Case { "transientShaper", "transSingle" }, Case { "mixKnob", "mix" } })
    {
        // The part that takes the keys is the control's first child; the cast throws if that is
        // not a slider.
        auto& slider = dynamic_cast<juce::Slider&> (*control (c.control).getChildComponent (0));
        slider.grabKeyboardFocus();
        ASSERT_TRUE (slider.hasKeyboardFocus (false)) << c.control;

        auto& parameter = *processor.apvts.getParameter (c.parameter);
        const auto range = parameter.getNormalisableRange();
        // A continuous range has no interval, so a step is one hundredth of its length: 0.01 for a
        // range of 0 to 1.
        const auto step = range.interval > 0.0f ? range.interval : (range.end - range.start) * 0.01f;
        const auto start = processor.apvts.getRawParameterValue (c.parameter)->load();

        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey))) << c.control;
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.parameter)->load(), juce::jmax (range.start, start - step), 1.0e-4f) << c.control;
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey))) << c.control;
        // Coming back to the start needs a starting value at least one step above the minimum.
        // From the minimum itself, Down would change nothing and Up would end one step too high.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.parameter)->load(), start, 1.0e-4f) << c.control;
    }
}

TEST_F (EditorKeyboard, spaceTogglesAFocusedSwitchAndReturnTheBypass)
{
    control ("clipModeSwitch").grabKeyboardFocus();
    const auto clipMode = processor.apvts.getRawParameterValue ("clipMode")->load();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (processor.apvts.getRawParameterValue ("clipMode")->load(), 1.0f - clipMode);

    control ("bypassButton").grabKeyboardFocus();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (test::runMessageLoopUntil ([this]
                                            { return processor.apvts.getRawParameterValue ("bypass")->load() == 0.0f; }))
        << "bypassed";
}

namespace
{
/** Every parameter's normalised value, to see whether anything changed. */
std::vector<float> allValues (BelroAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}
} // namespace

class EditorClickFocus : public EditorKeyboard
{
protected:
    void click (juce::Point<int> position)
    {
        movePointer (*editor, position);
        sendMouseEvent (*editor, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        sendMouseEvent (*editor, position, {});
    }

    /** Points of the display in the window: the threshold line at 0 dB, the history, the strip
        beside the toggles and the spectrum (in single-band mode the last two lie in the history). */
    std::vector<juce::Point<int>> displayPoints()
    {
        const auto d = control ("display").getBounds();
        return { { d.getX() + 200, d.getY() + 16 }, { d.getX() + 300, d.getY() + 60 }, { d.getX() + 12, d.getY() + 156 }, { d.getX() + 320, d.getY() + 250 }, { d.getX() + 40, d.getY() + 300 } };
    }

    void showBandMode (bool multiBand)
    {
        test::setParameter (processor, "bandMode", multiBand ? 0.0f : 1.0f);
        processor.snapshot.multiBand.store (multiBand);
        // The panel and the display follow the processed band mode at their next ticks; the
        // display shows the strip's toggles in multi-band mode only.
        test::mainPanel (*editor).timerCallback();
        auto& firstToggle = *control ("display").getChildComponent (0);
        ASSERT_TRUE (test::runMessageLoopUntil ([&]
                                                { return firstToggle.isVisible() == multiBand; }));
    }
};

TEST_F (EditorClickFocus, aClickInTheDisplayThenSpaceOrReturnChangesNothingAndTheKeysGoToTheHost)
{
    for (const auto multiBand : { true, false })
    {
        showBandMode (multiBand);

        for (const auto point : displayPoints())
        {
            click (point);
            const auto before = allValues (processor);
            EXPECT_EQ (focusedControl(), "") << "no control takes the focus: " << point.toString() << (multiBand ? " multi" : " single");

            EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey))) << "Space passes to the host";
            EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey))) << "so does Return";
            ASSERT_TRUE (test::runPostedMessages());
            EXPECT_EQ (allValues (processor), before) << point.toString() << (multiBand ? " multi" : " single");
        }
    }
}

TEST_F (EditorClickFocus, aClickInTheDisplayNeverHandsTheFocusToAToggleEvenForAMoment)
{
    // Listeners on the display itself hear the press after JUCE has moved the focus for it and
    // before the panel's own watcher runs.
    struct FocusAtPress : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override { focused = juce::Component::getCurrentlyFocusedComponent(); }
        juce::Component* focused = nullptr;
    } atPress;

    showBandMode (true);
    auto& display = control ("display");
    display.addMouseListener (&atPress, false);
    click (display.getBounds().getCentre());
    display.removeMouseListener (&atPress);

    EXPECT_EQ (atPress.focused, &test::mainPanel (*editor)) << "the panel holds it from the start";
}

TEST_F (EditorClickFocus, aClickAwayFromTheFocusedControlTakesTheFocusOffIt)
{
    showBandMode (true);
    const auto muteBand1 = processor.apvts.getRawParameterValue ("muteBand1")->load();

    for (const auto point : { control ("mixKnob").getBounds().getCentre(), control ("display").getBounds().getCentre(), juce::Point<int> { 500, 470 } })
    {
        // The first toggle of the strip, reached by the keyboard, then a click elsewhere.
        auto& display = control ("display");
        display.getChildComponent (0)->grabKeyboardFocus();
        ASSERT_EQ (focusedControl(), "display");

        click (point);
        EXPECT_EQ (focusedControl(), "") << point.toString();
        EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
        ASSERT_TRUE (test::runPostedMessages());
        EXPECT_EQ (processor.apvts.getRawParameterValue ("muteBand1")->load(), muteBand1) << point.toString();
    }
}

TEST_F (EditorClickFocus, afterAClickTabStartsAtTheFirstControlAndShiftTabAtTheLast)
{
    click (control ("display").getBounds().getCentre());
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (focusedControl(), "presetBar");

    click (control ("display").getBounds().getCentre());
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (focusedControl(), "bypassButton");
}

TEST_F (EditorClickFocus, theOpenedSettingsPanelHoldsTheFocusAndReturnActsOnlyOnAControlReachedByTheKeyboard)
{
    auto& panel = control ("settingsPanel");
    const auto gear = control ("settingsButton").getBounds().getCentre();
    click (gear);
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &panel) << "the panel, not its close button";

    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey))) << "Return passes on";
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_TRUE (panel.isVisible()) << "and does not close the panel";

    // A card button pressed with the mouse does not take the focus, so Return does not press it again.
    test::setParameter (processor, "mix", 0.5f);
    auto* reset = dynamic_cast<juce::Button*> (panel.getChildComponent (3));
    ASSERT_NE (reset, nullptr);
    ASSERT_EQ (reset->getTooltip(), "Reset every parameter");
    click (panel.getBounds().getTopLeft() + reset->getBounds().getCentre());
    ASSERT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 1.0f) << "the click resets";
    test::setParameter (processor, "mix", 0.5f);
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (processor.apvts.getRawParameterValue ("mix")->load(), 0.5f) << "Return after a click does nothing";
    EXPECT_TRUE (panel.isVisible());

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible()) << "Escape closes";
    EXPECT_EQ (focusedControl(), "") << "closing leaves no control focused";
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));

    // Reached by the keyboard, the close button answers Return.
    click (gear);
    ASSERT_TRUE (panel.isVisible());
    for (int i = 0; i < 20 && juce::Component::getCurrentlyFocusedComponent() != panel.getChildComponent (0); ++i)
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), panel.getChildComponent (0)) << "Tab reaches the close button";
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (test::runMessageLoopUntil ([&]
                                            { return ! panel.isVisible(); }));
}

// The right button belongs to the host's menus and the middle one to nothing here: neither
// toggles a switch, while a left click on the same point does.
TEST_F (EditorClickFocus, onlyTheLeftButtonTogglesASwitch)
{
    struct SwitchCase
    {
        const char* name;
        std::function<juce::Component&()> find;
        std::function<float()> state;
    };

    auto& display = control ("display");
    auto& panel = control ("settingsPanel");
    const auto parameterState = [this] (const char* id)
    { return [this, id]
      { return processor.apvts.getRawParameterValue (id)->load(); }; };
    const auto displayToggle = [&display] (int index)
    { return [&display, index]() -> juce::Component&
      { return *display.getChildComponent (index); }; };
    const auto sizeButton = [&panel] (const char* name)
    {
        return [&panel, name]() -> juce::Component&
        {
            for (auto* child : panel.getChildren())
                if (child->getName() == name)
                    return *child;
            throw std::logic_error (name);
        };
    };
    const auto sizeState = [this]
    { return (float) editor->getInterfaceSize(); };

    const SwitchCase cases[] {
        { "band mode", [this]() -> juce::Component&
          { return control ("bandModeSwitch"); },
          parameterState ("bandMode") },
        { "clip mode", [this]() -> juce::Component&
          { return control ("clipModeSwitch"); },
          parameterState ("clipMode") },
        { "bypass", [this]() -> juce::Component&
          { return control ("bypassButton"); },
          parameterState ("bypass") },
        { "mute 1", displayToggle (0), parameterState ("muteBand1") },
        { "solo 1", displayToggle (1), parameterState ("soloBand1") },
        { "mute 2", displayToggle (2), parameterState ("muteBand2") },
        { "solo 2", displayToggle (3), parameterState ("soloBand2") },
        { "mute 3", displayToggle (4), parameterState ("muteBand3") },
        { "solo 3", displayToggle (5), parameterState ("soloBand3") },
        { "small size", sizeButton ("Small interface"), sizeState },
        { "large size", sizeButton ("Large interface"), sizeState },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showBandMode (true);
        const auto opensSettings = juce::String (c.name).endsWith ("size");
        if (opensSettings && ! panel.isVisible())
        {
            auto& gear = control ("settingsButton");
            click (editor->getLocalPoint (&gear, gear.getLocalBounds().getCentre()));
        }
        auto& target = c.find();
        ASSERT_TRUE (target.isShowing());
        const auto point = editor->getLocalPoint (&target, target.getLocalBounds().getCentre());
        const auto before = c.state();

        for (const auto button : { juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::middleButtonModifier })
        {
            movePointer (*editor, point);
            sendMouseEvent (*editor, point, juce::ModifierKeys (button));
            sendMouseEvent (*editor, point, {});
            EXPECT_TRUE (test::runPostedMessages());
            EXPECT_EQ (c.state(), before) << (button == juce::ModifierKeys::rightButtonModifier ? "right" : "middle");
        }

        click (point);
        EXPECT_TRUE (test::runPostedMessages());
        EXPECT_NE (c.state(), before) << "a left click on the same point toggles it";

        if (opensSettings)
            panel.setVisible (false);
    }
}

// The same holds for every other button: the right and middle buttons neither click it nor
// leave it pressed, and a left click on the same point clicks it once.
TEST_F (EditorClickFocus, onlyTheLeftButtonClicksAButton)
{
    struct ButtonCase
    {
        const char* name;
        bool inSettings;
        std::function<juce::Button&()> find;
    };

    auto& bar = control ("presetBar");
    auto& panel = control ("settingsPanel");
    const auto named = [] (juce::Component& parent, const char* name)
    {
        return [&parent, name]() -> juce::Button&
        {
            for (auto* child : parent.getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && child->getName() == name)
                    return *button;
            throw std::logic_error (name);
        };
    };
    const auto link = [&panel]() -> juce::Button&
    {
        for (auto* child : panel.getChildren())
            if (auto* button = dynamic_cast<LinkButton*> (child))
                return *button;
        throw std::logic_error ("no link");
    };

    const ButtonCase cases[] {
        { "previous preset", false, named (bar, "Previous preset") },
        { "next preset", false, named (bar, "Next preset") },
        { "gear", false, [this]() -> juce::Button&
          { return dynamic_cast<juce::Button&> (control ("settingsButton")); } },
        { "close", true, named (panel, "Close") },
        { "open folder", true, named (panel, "Open the preset folder") },
        { "rescan", true, named (panel, "Re-read the preset folder") },
        { "reset", true, named (panel, "Reset every parameter") },
        { "author link", true, link },
        { "sponsor", true, named (panel, "Sponsor") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.inSettings != panel.isVisible())
            panel.setVisible (c.inSettings);

        auto& button = c.find();
        ASSERT_TRUE (button.isShowing());
        // Counted instead of done: a link would open a browser.
        auto clicks = 0;
        const auto action = std::exchange (button.onClick, [&clicks]
                                           { ++clicks; });
        const auto point = editor->getLocalPoint (&button, button.getLocalBounds().getCentre());

        for (const auto mouseButton : { juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::middleButtonModifier })
        {
            const auto which = mouseButton == juce::ModifierKeys::rightButtonModifier ? "right" : "middle";
            movePointer (*editor, point);
            sendMouseEvent (*editor, point, juce::ModifierKeys (mouseButton));
            EXPECT_FALSE (button.isDown()) << which << " press";
            sendMouseEvent (*editor, point, {});
            EXPECT_TRUE (test::runPostedMessages());
            EXPECT_EQ (clicks, 0) << which;
        }

        click (point);
        EXPECT_TRUE (test::runPostedMessages());
        EXPECT_EQ (clicks, 1) << "a left click on the same point clicks it";
        button.onClick = action;
    }

    panel.setVisible (false);
}

class EditorSaveDialog : public EditorClickFocus,
                         public ::testing::WithParamInterface<int>
{
protected:
    /** Chooses "Save As..." in the preset bar's menu, as a click on the item would. */
    juce::AlertWindow& openSaveDialog()
    {
        auto& bar = dynamic_cast<PresetBar&> (control ("presetBar"));
        const auto menu = bar.createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Save As...")
                it.getItem().action();
        EXPECT_TRUE (test::runPostedMessages());

        auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        if (dialog == nullptr)
            throw std::logic_error ("no save dialog");
        return *dialog;
    }

    /** The dialog's bounds in the editor's window, in pixels. */
    juce::Rectangle<float> boundsInWindow (juce::Component& dialog)
    {
        return editor->getLocalArea (&dialog, dialog.getLocalBounds().toFloat());
    }

    static juce::File userFile (const juce::String& name) { return getUserFolder().getChildFile (name + ".blro"); }
};

TEST_P (EditorSaveDialog, opensInsideTheEditorCentredAtItsScaleAndAnswersReturnAndEscape)
{
    const auto size = GetParam();
    const auto scale = BelroAudioProcessorEditor::interfaceScales[size];
    editor->setInterfaceSize (size);
    EXPECT_TRUE (test::runPostedMessages());
    const auto window = editor->getLocalBounds().toFloat();
    ASSERT_EQ (window.getWidth(), std::round (1000.0f * scale));

    auto& dialog = openSaveDialog();
    EXPECT_FALSE (dialog.isOnDesktop()) << "no window of its own";
    EXPECT_EQ (dialog.getPeer(), peer) << "drawn in the editor's window";
    const auto bounds = boundsInWindow (dialog);
    EXPECT_TRUE (window.contains (bounds)) << bounds.toString() << " in " << window.toString();
    EXPECT_NEAR (bounds.getCentreX(), window.getCentreX(), 1.0f);
    EXPECT_NEAR (bounds.getCentreY(), window.getCentreY(), 1.0f);
    EXPECT_NEAR (bounds.getWidth(), (float) dialog.getWidth() * scale, 0.01f) << "at the editor's scale";
    auto* field = dialog.getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    const char* names[] = { "small", "medium", "large" };
    test::saveSnapshot (test::render (*editor), juce::String ("editor-") + names[size] + "-save-dialog");

    // A press on the dialog's title leaves the focus in the field.
    const auto title = editor->getLocalPoint (&dialog, juce::Point<int> (dialog.getWidth() / 2, 14));
    click (title);
    EXPECT_TRUE (field->hasKeyboardFocus (false)) << "after a press on the title";

    // A refused name keeps the dialog open inside the editor and says why.
    field->setText ("Init");
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (test::runPostedMessages());
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), &dialog);
    EXPECT_TRUE (window.contains (boundsInWindow (dialog)));
    test::saveSnapshot (test::render (*editor), juce::String ("editor-") + names[size] + "-save-dialog-refused");

    const auto name = "Saved At Size " + juce::String (size);
    field->setText (name);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (test::runPostedMessages());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0) << "Return saved and closed";
    EXPECT_TRUE (userFile (name).existsAsFile());
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), name);

    auto& again = openSaveDialog();
    again.getTextEditor ("name")->setText ("Never Saved");
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (test::runPostedMessages());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0) << "Escape closed";
    EXPECT_FALSE (userFile ("Never Saved").exists());
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), name);
}

TEST_P (EditorSaveDialog, closingTheEditorWithTheDialogOpenLeavesNoDialogBehind)
{
    editor->setInterfaceSize (GetParam());
    juce::Component::SafePointer<juce::Component> dialog (&openSaveDialog());
    EXPECT_TRUE (test::runPostedMessages());

    editor.reset();
    EXPECT_TRUE (test::runPostedMessages());

    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

std::string sizeName (const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = { "Small", "Medium", "Large" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorSaveDialog, ::testing::Values (0, 1, 2), sizeName);
