#include "GuiTestSupport.h"
#include "MessageLoop.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/SettingsPanel.h"

#include <map>

using namespace belro;

namespace
{
template <typename ComponentType = juce::Component>
ComponentType& control (juce::Component& content, const juce::String& id)
{
    // The search covers direct children only. A missing child and one of another type both end as
    // null, so either fails the test with the ID in the message.
    auto* child = dynamic_cast<ComponentType*> (content.findChildWithID (id));

    if (child == nullptr)
        throw std::logic_error (("no control " + id).toStdString());

    return *child;
}

VerticalShaper& shaper (juce::Component& content, const char* id) { return control<VerticalShaper> (content, id); }
} // namespace

class EditorTest : public test::PlayingProcessorFixture
{
protected:
    // Returns the parameter's plain value, not the normalised one. The switches read inversely: 0
    // means multi-band for "bandMode" and bypassed for "bypass". The ID has to exist, since the
    // returned pointer is dereferenced at once.
    float value (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }

    /** Moves a shaper's slider and tells which of the candidate parameters followed it. */
    juce::String parameterMovedBy (VerticalShaper& s, std::initializer_list<const char*> candidates, double target)
    {
        // The target has to differ from the slider's current value, or nothing moves and the
        // result is an empty string. If two candidates follow, the result is "a,b", which matches
        // no single ID, so a slider still attached to its old parameter shows up too.
        std::map<juce::String, float> before;
        for (auto* id : candidates)
            before[id] = value (id);

        // Synchronous notification updates the attached parameter before this call returns, so no
        // message loop is needed before the values are compared.
        s.slider.setValue (target, juce::sendNotificationSync);

        juce::StringArray moved;
        for (auto* id : candidates)
            if (value (id) != before[id])
                moved.add (id);
        return moved.joinIntoString (",");
    }
};

struct BoundsCase
{
    const char* id;
    juce::Rectangle<int> bounds;
};

class EditorLayout : public EditorTest,
                     public ::testing::WithParamInterface<bool>
{
};

TEST_P (EditorLayout, PlacesEveryComponentAtItsBoundsInEitherBandMode)
{
    // Bounds are in the panel's own 1000 by 580 space, so they hold at every interface size.
    const BoundsCase table[] = {
        { "settingsButton", { 949, 24, 32, 30 } },
        { "presetBar", { 300, 22, 400, 34 } },
        { "inputMeter", { 18, 120, 66, 248 } },
        { "transientShaper", { 92, 120, 76, 248 } },
        { "inputGainKnob", { 49, 377, 88, 76 } },
        { "display", { 178, 120, 644, 334 } },
        { "lengthShaper", { 832, 120, 76, 248 } },
        { "outputMeter", { 916, 120, 66, 248 } },
        { "outputGainKnob", { 863, 377, 88, 76 } },
        { "bandModeSwitch", { 32, 467, 78, 92 } },
        { "clipModeSwitch", { 134, 467, 88, 92 } },
        { "nycKnob", { 242, 466, 86, 94 } },
        { "mixKnob", { 386, 463, 120, 100 } },
        { "presenceKnob", { 563, 466, 86, 94 } },
        { "airKnob", { 670, 466, 86, 94 } },
        { "thresholdKnob", { 777, 466, 86, 94 } },
        { "bypassButton", { 880, 498, 94, 30 } },
        { "settingsPanel", { 0, 0, 1000, 580 } },
    };

    const auto multiBand = GetParam();
    prepare();
    // The block has to come after the parameter change, because processing is what passes the mode
    // on to the snapshot. The assertion then makes sure that the multi-band run really tests
    // multi-band.
    test::setParameter (processor, "bandMode", multiBand ? 0.0f : 1.0f);
    processBlock();
    ASSERT_EQ (processor.snapshot.multiBand.load(), multiBand);

    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1000, 580));

    for (const auto& row : table)
        EXPECT_EQ (control (content, row.id).getBounds(), row.bounds) << row.id;
}

INSTANTIATE_TEST_SUITE_P (BandModes, EditorLayout, ::testing::Values (false, true), [] (const auto& info)
                          { return info.param ? "MultiBand" : "SingleBand"; });

TEST_F (EditorTest, WithoutAudioAClickOnTheBandModeSwitchShowsThatModeAndBindsTheShapersToIt)
{
    // Prepared, but no block is processed: a stopped transport in a host that stops processing.
    prepare();
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    auto& transients = shaper (content, "transientShaper");
    auto& length = shaper (content, "lengthShaper");
    auto& display = control<Display> (content, "display");
    auto& bandMode = control (content, "bandModeSwitch");
    auto& firstToggle = *display.getChildComponent (0);
    const auto switchCentre = bandMode.getLocalBounds().getCentre().toFloat();
    ASSERT_FALSE (firstToggle.isVisible());

    test::pressMouse (bandMode, switchCentre);
    ASSERT_EQ (value ("bandMode"), 0.0f) << "the click chose MULTI";
    EXPECT_TRUE (test::runMessageLoopUntil ([&]
                            { return transients.getLabel() == "TRANSIENTS 1" && firstToggle.isVisible(); }))
        << transients.getLabel();
    EXPECT_FALSE (processor.snapshot.multiBand.load()) << "the audio thread never heard it";
    EXPECT_EQ (length.getLabel(), "LENGTH 1");
    EXPECT_EQ (parameterMovedBy (transients, { "transSingle", "transBand1" }, -0.5), "transBand1");
    EXPECT_EQ (parameterMovedBy (length, { "lenSingle", "lenBand1" }, 0.75), "lenBand1");

    test::pressMouse (bandMode, switchCentre);
    ASSERT_EQ (value ("bandMode"), 1.0f);
    EXPECT_TRUE (test::runMessageLoopUntil ([&]
                            { return transients.getLabel() == "TRANSIENTS" && ! firstToggle.isVisible(); }))
        << transients.getLabel();
    EXPECT_EQ (parameterMovedBy (length, { "lenSingle", "lenBand1" }, -0.25), "lenSingle");
}

TEST_F (EditorTest, WithoutAudioTheThresholdLineFollowsItsParameter)
{
    // Prepared, but no block is processed: the audio thread never reads the new thresholds.
    prepare();
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    auto& display = control<Display> (content, "display");
    auto& handle = control (display, "thresholdHandle");
    auto& knob = control<LabeledKnob> (content, "thresholdKnob");
    auto& parameter = *apvts.getParameter ("threshold");

    struct Case
    {
        const char* how;
        std::function<void()> move;
    };

    const Case table[] = {
        { "the THRESHOLD knob", [&]
          { knob.slider.setValue (-12.0, juce::sendNotificationSync); } },
        { "Up on the focused line", [&]
          { handle.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); } },
        { "the host", [&]
          { parameter.setValueNotifyingHost (parameter.convertTo0to1 (-30.0f)); } },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.how);
        const auto before = value ("threshold");
        const auto lineBefore = handle.getBounds();
        const auto pictureBefore = test::render (display);

        c.move();
        ASSERT_NE (value ("threshold"), before) << "the parameter moved";
        const auto raised = value ("threshold") > before;
        ASSERT_NE (processor.snapshot.threshold.load(), value ("threshold")) << "the audio thread never heard it";

        EXPECT_TRUE (test::runMessageLoopUntil ([&]
                                { return raised ? handle.getY() < lineBefore.getY() : handle.getY() > lineBefore.getY(); }))
            << "the line stayed at y " << lineBefore.getY();
        EXPECT_EQ (handle.getHeight(), lineBefore.getHeight());
        auto differing = 0;
        const auto pictureAfter = test::render (display);
        for (int y = lineBefore.getY(); y < lineBefore.getBottom(); ++y)
            for (int x = 0; x < pictureAfter.getWidth(); ++x)
                differing += pictureAfter.getPixelAt (x, y) != pictureBefore.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (differing, 0) << "the line and its tag left their old place";
    }
}

TEST_F (EditorTest, SelectingBandThreeInTheDisplayPutsTheShapersOnItsParameters)
{
    prepare();
    test::setParameter (processor, "bandMode", 0.0f);
    processBlock();
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    auto& transients = shaper (content, "transientShaper");
    auto& length = shaper (content, "lengthShaper");
    ASSERT_EQ (transients.getLabel(), "TRANSIENTS 1");

    // 15 kHz in the spectrum, well above the 8 kHz crossover: the third band.
    auto& display = control<Display> (content, "display");
    test::pressMouse (display, { 610.0f, 248.0f });
    // The release is at the same point as the press and is marked as not dragged, so the two
    // together make a plain click.
    display.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 610.0f, 248.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &display, &display, juce::Time::getCurrentTime(), { 610.0f, 248.0f }, juce::Time::getCurrentTime(), 1, false));
    // Bands count from 0 in the display and from 1 in captions and parameter IDs, so index 2 goes
    // with "TRANSIENTS 3" and "transBand3".
    ASSERT_EQ (display.getSelectedBand(), 2);

    // No message loop runs after the click, so the display has to tell the shapers directly
    // instead of leaving it to the timer.
    EXPECT_EQ (transients.getLabel(), "TRANSIENTS 3");
    EXPECT_EQ (length.getLabel(), "LENGTH 3");
    EXPECT_EQ (parameterMovedBy (transients, { "transBand1", "transBand2", "transBand3" }, 0.6), "transBand3");
    EXPECT_EQ (parameterMovedBy (length, { "lenBand1", "lenBand2", "lenBand3" }, -0.6), "lenBand3");

    // The selected band stays when the mode goes to single-band and back.
    test::setParameter (processor, "bandMode", 1.0f);
    processBlock();
    // Calling the timer callback by hand makes the tick happen now, without a timed wait.
    content.timerCallback();
    EXPECT_EQ (transients.getLabel(), "TRANSIENTS");
    test::setParameter (processor, "bandMode", 0.0f);
    processBlock();
    content.timerCallback();
    EXPECT_EQ (transients.getLabel(), "TRANSIENTS 3");
}

TEST_F (EditorTest, APresetLoadReBindsTheShapersAtOnce)
{
    prepare();
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    auto& transients = shaper (content, "transientShaper");

    test::setParameter (processor, "bandMode", 0.0f);
    processBlock();
    // The block has already put multi-band into the snapshot, but no loop has run since, so the
    // shapers are still on the single-band parameters until the preset load rebinds them.
    processor.presetManager.loadPreset ("Squash");

    EXPECT_EQ (transients.getLabel(), "TRANSIENTS 1") << "without waiting for the timer";
    EXPECT_EQ (parameterMovedBy (transients, { "transSingle", "transBand1" }, 0.5), "transBand1");
}

TEST_F (EditorTest, TheBypassButtonLightsExactlyWhileHostAutomationBypasses)
{
    BelroAudioProcessorEditor editor (processor);
    auto& button = control<juce::Button> (test::mainPanel (editor), "bypassButton");
    EXPECT_EQ (button.getName(), "BYPASS");

    EXPECT_FALSE (button.getToggleState());
    test::setParameter (processor, "bypass", 0.0f);
    EXPECT_TRUE (button.getToggleState());
    test::setParameter (processor, "bypass", 1.0f);
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (EditorTest, ClickingBypassTogglesTheParameterInOneGestureEachWay)
{
    BelroAudioProcessorEditor editor (processor);
    auto& button = control<juce::Button> (test::mainPanel (editor), "bypassButton");

    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begun = 0, ended = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    } gestures;
    parameter ("bypass").addListener (&gestures);

    button.triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (value ("bypass"), 0.0f);
    EXPECT_TRUE (button.getToggleState());

    button.triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (value ("bypass"), 1.0f);
    EXPECT_FALSE (button.getToggleState());

    parameter ("bypass").removeListener (&gestures);
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);
}

TEST_F (EditorTest, TheEditorCanBeOpenedAndClosedRepeatedly)
{
    for (int round = 0; round < 5; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        test::setParameter (processor, "bandMode", (float) (round % 2));
        ASSERT_TRUE (test::runPostedMessages());
        EXPECT_FALSE (test::render (*editor).isNull());
    }
}

// Interface sizes and "guiScale".

namespace
{
SizeButton& sizeButton (juce::Component& content, int size)
{
    // The order matches the stored size index: 0 small, 1 medium, 2 large. The size must stay
    // within 0 to 2, as it indexes this array directly.
    static const char* names[] = { "Small interface", "Medium interface", "Large interface" };
    auto& panel = control (content, "settingsPanel");

    for (auto* child : panel.getChildren())
        if (auto* button = dynamic_cast<SizeButton*> (child); button != nullptr && button->getName() == names[size])
            return *button;

    throw std::logic_error ("no size button");
}

juce::var storedScale (BelroAudioProcessor& processor)
{
    return processor.apvts.state.getProperty ("guiScale");
}
} // namespace

TEST_F (EditorTest, AFreshInstanceOpensAtMediumAndSavesThatSize)
{
    // A new state has no size yet. Opening the editor writes the default of 1, which is why the
    // reloaded state below contains it.
    EXPECT_FALSE (processor.apvts.state.hasProperty ("guiScale"));
    {
        BelroAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1000);
        EXPECT_EQ (editor.getHeight(), 580);
        EXPECT_FALSE (editor.isResizable());
        EXPECT_TRUE (sizeButton (test::mainPanel (editor), 1).selected);
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    BelroAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (storedScale (reopened), juce::var (1));
}

struct SizeCase
{
    // Held as a var because the stored property may be an integer or, as in the last case, a
    // fraction.
    juce::var stored;
    int index;
    int width, height;
};

class EditorSizes : public EditorTest,
                    public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P (EditorSizes, AStoredSizeOpensAtItsWindowSizeClampedAndWrittenBack)
{
    const auto& c = GetParam();
    // This has to happen before the editor is built, since the size is read when it opens.
    processor.apvts.state.setProperty ("guiScale", c.stored, nullptr);

    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);

    EXPECT_EQ (editor.getWidth(), c.width);
    EXPECT_EQ (editor.getHeight(), c.height);
    EXPECT_EQ (editor.getInterfaceSize(), c.index);
    // The clamped index replaces what was stored, so a stored 7 reads back as 2 once the editor is
    // open.
    EXPECT_EQ (storedScale (processor), juce::var (c.index));
    for (int size = 0; size < 3; ++size)
        EXPECT_EQ (sizeButton (content, size).selected, size == c.index) << size;

    const auto scale = BelroAudioProcessorEditor::interfaceScales[c.index];
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1000, 580)) << "the panel keeps its own space";
    // Scaling is done by a transform on the panel, not by a new layout. At 0.85 the panel still
    // measures 1000 by 580 in its own space but covers 850 by 493 in the editor.
    EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale (scale));
    EXPECT_EQ (editor.getLocalArea (&content, content.getLocalBounds()), juce::Rectangle<int> (0, 0, c.width, c.height));
}

// Out-of-range values go to the nearest end: -3 becomes 0 and 7 becomes 2. A fraction is cut off,
// not rounded, so 1.6 gives 1.
INSTANTIATE_TEST_SUITE_P (Stored,
                          EditorSizes,
                          ::testing::Values (SizeCase { 0, 0, 850, 493 },
                                             SizeCase { 1, 1, 1000, 580 },
                                             SizeCase { 2, 2, 1250, 725 },
                                             SizeCase { -3, 0, 850, 493 },
                                             SizeCase { 7, 2, 1250, 725 },
                                             SizeCase { 1.6, 1, 1000, 580 }));

TEST_F (EditorTest, TheSizeButtonsResizeTheWindowAndStoreTheChoice)
{
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);

    const std::tuple<int, int, int> cases[] = { { 0, 850, 493 }, { 2, 1250, 725 }, { 1, 1000, 580 } };
    for (const auto& [size, width, height] : cases)
    {
        control<juce::Button> (content, "settingsButton").triggerClick();
        ASSERT_TRUE (test::runPostedMessages());
        sizeButton (content, size).triggerClick();
        ASSERT_TRUE (test::runPostedMessages());

        EXPECT_EQ (editor.getWidth(), width) << size;
        EXPECT_EQ (editor.getHeight(), height) << size;
        EXPECT_EQ (storedScale (processor), juce::var (size));
        EXPECT_TRUE (sizeButton (content, size).selected);
    }
}

TEST_F (EditorTest, AStateLoadedWhileTheEditorIsOpenDoesNotResizeIt)
{
    BelroAudioProcessor other;
    other.apvts.state.setProperty ("guiScale", 2, nullptr);
    juce::MemoryBlock large;
    other.getStateInformation (large);

    {
        BelroAudioProcessorEditor editor (processor);
        processor.setStateInformation (large.getData(), (int) large.getSize());
        ASSERT_TRUE (test::runPostedMessages());
        EXPECT_EQ (editor.getWidth(), 1000);
        EXPECT_EQ (editor.getHeight(), 580);
        EXPECT_EQ (storedScale (processor), juce::var (2)) << "the loaded value stands until the next change";
    }

    BelroAudioProcessorEditor reopened (processor);
    EXPECT_EQ (reopened.getWidth(), 1250);
    EXPECT_EQ (reopened.getHeight(), 725);
}

// Accessibility.

namespace
{
// Adds descendants depth first, each parent before its children. The handler passed in is not
// added, so the caller has to do that for the root.
void collect (juce::AccessibilityHandler& handler, std::vector<juce::AccessibilityHandler*>& all)
{
    for (auto* child : handler.getChildren())
    {
        all.push_back (child);
        collect (*child, all);
    }
}

// Titles are read at the time of the call and have to match exactly. A null result is a normal
// answer that some tests expect.
juce::AccessibilityHandler* findByTitle (const std::vector<juce::AccessibilityHandler*>& all, const juce::String& title)
{
    for (auto* handler : all)
        if (handler->getTitle() == title)
            return handler;
    return nullptr;
}

/** Accessibility handlers exist only for components in a window. */
std::vector<juce::AccessibilityHandler*> accessibilityTree (juce::Component& editor)
{
    editor.addToDesktop (0);
    // The handlers belong to their components, so the returned pointers are valid only while the
    // editor exists.
    std::vector<juce::AccessibilityHandler*> all;

    if (auto* root = editor.getAccessibilityHandler())
    {
        all.push_back (root);
        collect (*root, all);
    }

    return all;
}

juce::String valueText (juce::AccessibilityHandler& handler)
{
    auto* value = handler.getValueInterface();
    // A control without a value interface gives a text that matches no parameter, so it fails as a
    // readable mismatch instead of a null access.
    return value != nullptr ? value->getCurrentValueAsString() : juce::String ("<no value>");
}

struct AccessibleCase
{
    const char* title;
    juce::AccessibilityRole role;
    const char* parameterId;
};

// The titles and IDs are those of single-band mode, in which the editor starts. In multi-band the
// shaper titles carry a band number and would not be found under these names.
const AccessibleCase accessibleControls[] = {
    { "Transients", juce::AccessibilityRole::slider, "transSingle" },
    { "Input Gain", juce::AccessibilityRole::slider, "inputGain" },
    { "Length", juce::AccessibilityRole::slider, "lenSingle" },
    { "Output Gain", juce::AccessibilityRole::slider, "outputGain" },
    { "Band mode", juce::AccessibilityRole::toggleButton, "bandMode" },
    { "Clip mode", juce::AccessibilityRole::toggleButton, "clipMode" },
    { "NYC", juce::AccessibilityRole::slider, "nyc" },
    { "Mix", juce::AccessibilityRole::slider, "mix" },
    { "Presence", juce::AccessibilityRole::slider, "presence" },
    { "Air", juce::AccessibilityRole::slider, "air" },
    { "Threshold", juce::AccessibilityRole::slider, "threshold" },
    { "Bypass", juce::AccessibilityRole::toggleButton, "bypass" },
};
} // namespace

TEST_F (EditorTest, EveryControlIsReachableFromTheEditorsAccessibilityHandlerWithItsTitleAndValue)
{
    // A value set before the editor opens shows that the accessible text comes from the parameter
    // and not from a fixed default.
    test::setParameter (processor, "threshold", -6.0f);
    BelroAudioProcessorEditor editor (processor);
    const auto all = accessibilityTree (editor);
    ASSERT_FALSE (all.empty());
    EXPECT_EQ (all.front(), editor.getAccessibilityHandler());
    EXPECT_NE (findByTitle (all, "Belro"), nullptr) << "the panel as a group";

    for (const auto& c : accessibleControls)
    {
        auto* handler = findByTitle (all, c.title);
        ASSERT_NE (handler, nullptr) << c.title;
        EXPECT_EQ (handler->getRole(), c.role) << c.title;
        EXPECT_EQ (valueText (*handler), parameter (c.parameterId).getCurrentValueAsText()) << c.title;
    }

    // Comparing with the parameter's own text can't reveal a wrong format, as both sides would
    // share it. These literal texts pin down the decimals and the unit.
    EXPECT_EQ (valueText (*findByTitle (all, "Mix")), "1.00");
    EXPECT_EQ (valueText (*findByTitle (all, "Threshold")), "-6.00 dB");
    EXPECT_NE (findByTitle (all, "Settings and credits"), nullptr);
    EXPECT_NE (findByTitle (all, "Band display"), nullptr);
}

TEST_F (EditorTest, AnAccessibleValueFollowsItsParameter)
{
    BelroAudioProcessorEditor editor (processor);
    const auto all = accessibilityTree (editor);

    // Each new value differs from the starting one, so the text has to change. The band mode is
    // set without processing a block, so the shaper stays in single-band and the last row can
    // still use "Transients" and "transSingle".
    const std::pair<const char*, std::pair<const char*, float>> changes[] = {
        { "Mix", { "mix", 0.25f } },
        { "Threshold", { "threshold", -12.5f } },
        { "Band mode", { "bandMode", 0.0f } },
        { "Clip mode", { "clipMode", 0.0f } },
        { "Bypass", { "bypass", 0.0f } },
        { "Transients", { "transSingle", 0.4f } },
    };

    for (const auto& [title, change] : changes)
    {
        auto* handler = findByTitle (all, title);
        ASSERT_NE (handler, nullptr) << title;
        const auto before = valueText (*handler);
        test::setParameter (processor, change.first, change.second);
        // Checked right after the parameter change with no message loop in between, so the update
        // must not depend on a timer.
        EXPECT_NE (valueText (*handler), before) << title;
        EXPECT_EQ (valueText (*handler), parameter (change.first).getCurrentValueAsText()) << title;
    }
}

TEST_F (EditorTest, TheShapersAccessibleTitlesFollowTheirCaptions)
{
    prepare();
    BelroAudioProcessorEditor editor (processor);
    auto& transients = shaper (test::mainPanel (editor), "transientShaper");

    test::setParameter (processor, "bandMode", 0.0f);
    processBlock();
    // The caption has to change before the tree is collected, and the callback does that without a
    // wait.
    test::mainPanel (editor).timerCallback();

    const auto all = accessibilityTree (editor);
    EXPECT_EQ (findByTitle (all, "Transients"), nullptr);
    auto* handler = findByTitle (all, "Transients 1");
    ASSERT_NE (handler, nullptr);
    // The title belongs to the slider inside the shaper, which is also the part that carries the
    // value.
    EXPECT_EQ (handler, transients.slider.getAccessibilityHandler());
}

TEST_F (EditorTest, AnAccessibleSwitchTogglesItsParameterInOneGesture)
{
    BelroAudioProcessorEditor editor (processor);
    const auto all = accessibilityTree (editor);
    auto* bandMode = findByTitle (all, "Band mode");
    ASSERT_NE (bandMode, nullptr);

    EXPECT_EQ (value ("bandMode"), 1.0f);
    // invoke returns false when no such action is registered, so this also checks that the switch
    // offers toggling. The parameter has to follow without a message loop.
    EXPECT_TRUE (bandMode->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_EQ (value ("bandMode"), 0.0f);
    EXPECT_EQ (valueText (*bandMode), "Multi Band");
}

TEST_F (EditorTest, TabVisitsTheControlsInReadingOrder)
{
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);

    // Each focus target stands for the panel's control that holds it.
    juce::StringArray visited;
    for (auto* target : content.createKeyboardFocusTraverser()->getAllComponents (&content))
    {
        auto* c = target;
        while (c != nullptr && c->getParentComponent() != &content)
            c = c->getParentComponent();
        if (c != nullptr && ! visited.contains (c->getComponentID()))
            visited.add (c->getComponentID());
    }

    const juce::StringArray expected { "presetBar", "settingsButton", "transientShaper", "inputGainKnob", "display", "lengthShaper", "outputGainKnob", "bandModeSwitch", "clipModeSwitch", "nycKnob", "mixKnob", "presenceKnob", "airKnob", "thresholdKnob", "bypassButton" };
    EXPECT_EQ (visited.joinIntoString (" "), expected.joinIntoString (" "));
}

TEST_F (EditorTest, ResetReturnsEveryParameterButKeepsTheInterfaceSize)
{
    processor.apvts.state.setProperty ("guiScale", 0, nullptr);
    test::setParameter (processor, "mix", 0.3f);
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);

    control<juce::Button> (content, "settingsButton").triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    auto& panel = control (content, "settingsPanel");
    for (auto* child : panel.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getTooltip() == "Reset every parameter")
            button->triggerClick();
    ASSERT_TRUE (test::runPostedMessages());

    EXPECT_EQ (value ("mix"), 1.0f);
    EXPECT_EQ (editor.getWidth(), 850);
    EXPECT_EQ (storedScale (processor), juce::var (0));
}

TEST_F (EditorTest, ResetNamesThePresetInitAsAFreshInstanceDoes)
{
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    auto& bar = control (content, "presetBar");
    const auto pixelsDifferingFrom = [&bar] (const juce::Image& other)
    {
        const auto shown = test::render (bar);
        auto count = 0;
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                count += shown.getPixelAt (x, y) != other.getPixelAt (x, y) ? 1 : 0;
        return count;
    };
    const auto fresh = test::render (bar);

    processor.presetManager.loadPreset ("Squash");
    ASSERT_GT (pixelsDifferingFrom (fresh), 0) << "the bar shows the loaded name";

    control<juce::Button> (content, "settingsButton").triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    for (auto* child : control (content, "settingsPanel").getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getTooltip() == "Reset every parameter")
            button->triggerClick();
    ASSERT_TRUE (test::runPostedMessages());

    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Init");
    EXPECT_EQ (pixelsDifferingFrom (fresh), 0) << "the bar reads what a fresh instance's bar reads";
}
