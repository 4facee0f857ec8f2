#include "GuiTestSupport.h"
#include "MessageLoop.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/Drawing.h"
#include "gui/Fonts.h"
#include "gui/Palette.h"
#include "gui/SettingsPanel.h"

using namespace belro;

namespace
{
// Searches direct children only and returns the first one of the wanted type whose tooltip or
// component name equals the text, or nullptr. Controls nested deeper need their own parent passed
// in, as with the panel's Close button in the editor tests.
template <typename ComponentType = juce::Button>
ComponentType* findChild (juce::Component& parent, const juce::String& tooltipOrName)
{
    for (auto* child : parent.getChildren())
    {
        auto* typed = dynamic_cast<ComponentType*> (child);
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (child);

        if (typed != nullptr && ((client != nullptr && client->getTooltip() == tooltipOrName) || child->getName() == tooltipOrName))
            return typed;
    }

    return nullptr;
}

template <typename ComponentType>
ComponentType* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            return typed;

    return nullptr;
}

// The concrete button type is a template parameter because paintButton is protected in
// juce::Button. Passing the two flags directly draws the hover and pressed states without a mouse,
// on an image that starts out transparent.
template <typename ButtonType>
juce::Image paintButton (ButtonType& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}
} // namespace

class SettingsPanelTest : public ::testing::Test
{
protected:
    BelroLookAndFeel lookAndFeel;
    SettingsPanel panel;
    int closes = 0;
    std::vector<int> sizesChosen;

    void SetUp() override
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setBounds (0, 0, 1000, 580);
        panel.onClose = [this]
        { ++closes; };
        panel.onSizeChosen = [this] (int size)
        { sizesChosen.push_back (size); };
    }

    void TearDown() override { panel.setLookAndFeel (nullptr); }

    // A fatal assertion needs a void function, so a missing button is reported with EXPECT_NE, and
    // the streamed tooltip says which one was looked for.
    juce::Button& button (const juce::String& tooltip)
    {
        auto* b = findChild (panel, tooltip);
        EXPECT_NE (b, nullptr) << tooltip;
        return *b;
    }

    SizeButton& sizeButton (int size)
    {
        static const char* names[] = { "Small interface", "Medium interface", "Large interface" };
        return *findChild<SizeButton> (panel, names[size]);
    }
};

TEST_F (SettingsPanelTest, theButtonsSitWhereTheCardPlacesThemAt1000By580)
{
    struct Place
    {
        juce::String tooltip;
        juce::Rectangle<int> bounds;
    };

    // The numbers fit a card from x 170 to 830 and y 86 to 494. Close ends at 816 and starts at y
    // 100, 14 units from both edges. Size buttons are 33 apart, action buttons 46, and both groups
    // end at x 487 (461 + 26 and 459 + 28). The sponsor button keeps 26 units free on either side
    // within 513 to 830.
    for (const auto& place : { Place { "Close", { 790, 100, 26, 26 } },
                               Place { "Small interface", { 395, 159, 26, 26 } },
                               Place { "Medium interface", { 428, 159, 26, 26 } },
                               Place { "Large interface", { 461, 159, 26, 26 } },
                               Place { "Open the preset folder", { 459, 205, 28, 26 } },
                               Place { "Re-read the preset folder", { 459, 251, 28, 26 } },
                               Place { "Reset every parameter", { 459, 297, 28, 26 } },
                               Place { BELRO_PROFILE_URL, { 513, 240, 317, 18 } },
                               Place { BELRO_SPONSOR_URL, { 539, 318, 265, 52 } } })
        EXPECT_EQ (button (place.tooltip).getBounds(), place.bounds) << place.tooltip;
}

TEST_F (SettingsPanelTest, aPressOnTheBackdropClosesAndAPressOnTheCardDoesNot)
{
    struct Press
    {
        juce::Point<float> at;
        bool closes;
    };

    // Points on both sides of the card's edges: left and top belong to the card, so 170 and 86
    // don't close, while right and bottom belong to the backdrop, so 830 and 494 do. A press at x
    // 169.9 closes and one at 829.9 doesn't.
    for (const auto& press : { Press { { 5.0f, 5.0f }, true },
                               Press { { 169.9f, 300.0f }, true },
                               Press { { 830.0f, 300.0f }, true },
                               Press { { 500.0f, 85.9f }, true },
                               Press { { 500.0f, 494.0f }, true },
                               Press { { 995.0f, 575.0f }, true },
                               Press { { 170.0f, 86.0f }, false },
                               Press { { 829.9f, 493.9f }, false },
                               Press { { 300.0f, 450.0f }, false },
                               Press { { 513.2f, 300.0f }, false },
                               Press { { 700.0f, 120.0f }, false } })
    {
        closes = 0;
        test::pressMouse (panel, press.at);
        EXPECT_EQ (closes, press.closes ? 1 : 0) << press.at.toString();
    }
}

TEST_F (SettingsPanelTest, theCloseButtonCloses)
{
    button ("Close").triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (closes, 1);
}

TEST_F (SettingsPanelTest, escapeClosesOnlyWhileThePanelHasTheFocus)
{
    juce::Component window;
    juce::TextButton elsewhere ("Elsewhere");
    window.setBounds (0, 0, 1000, 580);
    window.addAndMakeVisible (panel);
    window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (0, 0, 80, 24);
    window.addToDesktop (0);
    window.setVisible (true);
    window.setWantsKeyboardFocus (true);
    window.toFront (true);
    ASSERT_TRUE (test::waitUntilOnDisplay (window));
    auto* peer = window.getPeer();

    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE (elsewhere.hasKeyboardFocus (false));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (closes, 0) << "Escape meant for another component";

    panel.grabKeyboardFocus();
    ASSERT_TRUE (panel.hasKeyboardFocus (true));
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('a')));
    EXPECT_EQ (closes, 0) << "other keys pass";
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);

    // A focused button on the card passes Escape on to the panel.
    button ("Reset every parameter").grabKeyboardFocus();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 2);

    window.removeAllChildren();
}

TEST_F (SettingsPanelTest, eachSizeButtonSelectsAtOnceAndReportsEvenWhenAlreadyCurrent)
{
    panel.setCurrentSize (0);

    for (int size : { 1, 2, 0, 0 })
    {
        sizeButton (size).triggerClick();
        ASSERT_TRUE (test::runPostedMessages());
        EXPECT_EQ (panel.getCurrentSize(), size);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (sizeButton (k).selected, k == size) << "after choosing " << size;
    }

    EXPECT_EQ (sizesChosen, (std::vector<int> { 1, 2, 0, 0 }));
}

TEST_F (SettingsPanelTest, setCurrentSizeClampsAndNeverReports)
{
    // Sizes out of range go to the nearest end: -3 becomes 0 and 7 becomes 2. The stored size and
    // the selected button must agree.
    for (const auto& [given, shown] : { std::pair { -3, 0 }, std::pair { 1, 1 }, std::pair { 7, 2 } })
    {
        panel.setCurrentSize (given);
        EXPECT_EQ (panel.getCurrentSize(), shown);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (sizeButton (k).selected, k == shown);
    }
    EXPECT_TRUE (sizesChosen.empty());
}

TEST_F (SettingsPanelTest, theActionButtonsReachTheirCallbacks)
{
    int folder = 0, rescan = 0, reset = 0;
    panel.onOpenPresetFolder = [&]
    { ++folder; };
    panel.onRescanPresets = [&]
    { ++rescan; };
    panel.onResetParameters = [&]
    { ++reset; };

    button ("Open the preset folder").triggerClick();
    button ("Re-read the preset folder").triggerClick();
    button ("Re-read the preset folder").triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (folder, 1);
    EXPECT_EQ (rescan, 2);
    EXPECT_EQ (reset, 0);

    button ("Reset every parameter").triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (reset, 1);
}

TEST_F (SettingsPanelTest, unsetCallbacksAreSkipped)
{
    SettingsPanel bare;
    bare.setBounds (0, 0, 1000, 580);
    for (auto* child : bare.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && dynamic_cast<LinkButton*> (b) == nullptr && dynamic_cast<SponsorButton*> (b) == nullptr)
            b->triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    test::pressMouse (bare, { 5.0f, 5.0f });
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (SettingsPanelTest, itFadesInOverEightTicksEachTimeItIsShown)
{
    panel.setVisible (false);

    // The second round shows that the fade starts from zero on a later showing too. No message
    // loop runs here, so the ticks made by hand are the only ones: eight at 16 ms, about 128 ms in
    // real use. Seven must fall short of full opacity and the eighth must stop the timer.
    for (int round = 0; round < 2; ++round)
    {
        panel.setVisible (true);
        EXPECT_EQ (panel.getAlpha(), 0.0f);
        EXPECT_TRUE (panel.isTimerRunning());
        EXPECT_EQ (panel.getTimerInterval(), 16);

        for (int tick = 1; tick <= 7; ++tick)
        {
            panel.timerCallback();
            EXPECT_LT (panel.getAlpha(), 1.0f) << tick;
        }

        panel.timerCallback();
        EXPECT_EQ (panel.getAlpha(), 1.0f);
        EXPECT_FALSE (panel.isTimerRunning());
        panel.setVisible (false);
    }

    panel.setVisible (true);
    panel.timerCallback();
    panel.setVisible (false);
    EXPECT_FALSE (panel.isTimerRunning()) << "hiding stops the fade";
}

TEST_F (SettingsPanelTest, theVersionRowReadsTheVersion)
{
    EXPECT_EQ (SettingsPanel::getVersionText(), "v" BELRO_PROJECT_VERSION);
}

TEST_F (SettingsPanelTest, theLinksCarryTheBuildSettings)
{
    auto& author = button (BELRO_PROFILE_URL);
    EXPECT_EQ (author.getName(), juce::String (BELRO_DEVELOPER_NAME).toUpperCase());
    EXPECT_NE (dynamic_cast<LinkButton*> (&author), nullptr);
    EXPECT_EQ (button (BELRO_SPONSOR_URL).getName(), "Sponsor");
}

TEST_F (SettingsPanelTest, Pictures)
{
    juce::Component backdrop;
    backdrop.setBounds (0, 0, 1000, 580);
    panel.setVisible (true);
    for (int tick = 0; tick < 8; ++tick)
        panel.timerCallback();

    // The card over an empty window, once with each size selected.
    const auto card = juce::Rectangle<int> (170, 86, 660, 408).expanded (16);
    for (int size = 0; size < 3; ++size)
    {
        panel.setCurrentSize (size);
        panel.latencyText = "240 samples";
        const auto image = test::render (panel);
        test::saveSnapshot (image.getClippedImage (card), "settings-card-size" + juce::String (size));

        // The selected size button's outline is accent, the others are not.
        for (int k = 0; k < 3; ++k)
        {
            // The buttons are 26 wide, so x + 13 is the middle, and y + 1 lies on the outline's
            // top edge.
            const auto outline = image.getPixelAt (sizeButton (k).getX() + 13, sizeButton (k).getY() + 1);
            EXPECT_EQ (test::isNear (outline, palette::accent, 40), k == size) << size << " " << k << " " << outline.toDisplayString (true);
        }
    }

    // The small buttons in their states, at twice the size.
    std::vector<juce::Image> states;
    auto& medium = sizeButton (1);
    panel.setCurrentSize (0);
    states.push_back (paintButton (medium, false, false));
    states.push_back (paintButton (medium, true, false));
    states.push_back (paintButton (medium, true, true));
    panel.setCurrentSize (1);
    states.push_back (paintButton (medium, false, false));
    auto& author = *findChild<LinkButton> (panel, BELRO_PROFILE_URL);
    states.push_back (paintButton (author, false, false));
    states.push_back (paintButton (author, true, false));
    auto& sponsor = *findChild<SponsorButton> (panel, BELRO_SPONSOR_URL);
    states.push_back (paintButton (sponsor, false, false));
    states.push_back (paintButton (sponsor, true, false));
    states.push_back (paintButton (sponsor, true, true));

    // Rows no wider than 600 units, so the sheet stays readable at twice the size.
    constexpr int gap = 10, maxWidth = 600;
    std::vector<juce::Point<int>> places;
    int x = gap, y = gap, rowHeight = 0, width = 0;
    // Example: four 26-unit buttons move x from 10 to 154. The first author link (317) fits and
    // moves x to 481; the second would need 808 and wraps to y 46. The first sponsor button (265)
    // would need 612 and wraps to y 74, the second fits, and the third wraps to y 136.
    for (const auto& s : states)
    {
        if (x + s.getWidth() + gap > maxWidth)
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        places.push_back ({ x, y });
        x += s.getWidth() + gap;
        width = juce::jmax (width, x);
        rowHeight = juce::jmax (rowHeight, s.getHeight());
    }

    juce::Image sheet (juce::Image::ARGB, width * 2, (y + rowHeight + gap) * 2, true);
    {
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.fillAll (palette::panel);
        for (size_t i = 0; i < states.size(); ++i)
            g.drawImageAt (states[i], places[i].x, places[i].y);
    }
    test::saveSnapshot (sheet, "settings-buttons");
}

class EditorSettingsTest : public test::PlayingProcessorFixture
{
protected:
    static void click (juce::Button* b)
    {
        ASSERT_NE (b, nullptr);
        b->triggerClick();
        ASSERT_TRUE (test::runPostedMessages());
    }
};

TEST_F (EditorSettingsTest, theEditorShowsThePresetBarAndTheGearAtTheirPlaces)
{
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    auto* bar = findChildOfType<PresetBar> (content);
    auto* gear = findChild (content, "Settings and credits");
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (gear, nullptr);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (300, 22, 400, 34));
    EXPECT_EQ (gear->getBounds(), juce::Rectangle<int> (949, 24, 32, 30));

    // The panel is a child of the content from the start and merely hidden. It has to fill the
    // content, because the area around the card is its backdrop.
    auto* panel = findChildOfType<SettingsPanel> (content);
    ASSERT_NE (panel, nullptr);
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), content.getLocalBounds());
}

TEST_F (EditorSettingsTest, theGearOpensThePanelOnTopWithTheLatencyOfThatMoment)
{
    prepare();
    processBlock();
    const auto latency = processor.getLatencySamples();
    ASSERT_EQ (latency, 240) << "the 5 ms lookahead at 48 kHz";

    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    auto* panel = findChildOfType<SettingsPanel> (content);
    ASSERT_NE (panel, nullptr);
    click (findChild (content, "Settings and credits"));

    EXPECT_TRUE (panel->isVisible());
    for (auto* child : content.getChildren())
        // The focus ring shows the card's focused control too, so it stays in front of the panel.
        if (child != panel && dynamic_cast<juce::TooltipWindow*> (child) == nullptr && dynamic_cast<FocusRing*> (child) == nullptr)
            EXPECT_LT (content.getIndexOfChildComponent (child), content.getIndexOfChildComponent (panel)) << "on top of every control";
    EXPECT_EQ (panel->latencyText, "240 samples");

    test::setParameter (processor, "bypass", 0.0f);
    processBlock();
    ASSERT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (panel->latencyText, "240 samples") << "not updated while open";

    click (findChild (*panel, "Close"));
    EXPECT_FALSE (panel->isVisible());
    click (findChild (content, "Settings and credits"));
    EXPECT_EQ (panel->latencyText, "0 samples");
}

namespace
{
// Counts gesture begins and ends per parameter index. A missing entry is created as (0, 0), so a
// parameter without gestures fails the comparison with (1, 1).
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    std::map<int, std::pair<int, int>> gestures;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        auto& [begun, ended] = gestures[index];
        (starting ? begun : ended)++;
    }
};
} // namespace

TEST_F (EditorSettingsTest, resetReturnsEveryParameterToItsDefaultInOneGestureEach)
{
    for (const auto& [id, v] : { std::pair { "air", 50.0f }, std::pair { "bypass", 0.0f }, std::pair { "bandMode", 0.0f }, std::pair { "threshold", -6.0f }, std::pair { "offParam1", 1.0f }, std::pair { "xoverLow", 300.0f }, std::pair { "transBand2", 0.7f } })
        test::setParameter (processor, id, v);

    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    click (findChild (content, "Settings and credits"));
    auto* panel = findChildOfType<SettingsPanel> (content);
    ASSERT_NE (panel, nullptr);

    GestureCounter counter;
    const auto& parameters = processor.getParameters();
    // Added after the set-up values and the opening click, so only gestures from the reset are
    // counted.
    for (auto* p : parameters)
        p->addListener (&counter);

    click (findChild (*panel, "Reset every parameter"));

    // The counter is local while the parameters live on in the processor, so it is unregistered
    // before it goes out of scope.
    for (auto* p : parameters)
        p->removeListener (&counter);

    // Covers the parameters that were not changed above as well: each needs exactly one begin and
    // one end, because hosts pair the two when recording automation.
    for (auto* p : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
        EXPECT_EQ (counter.gestures[p->getParameterIndex()], std::make_pair (1, 1)) << ranged->paramID;
    }
    EXPECT_TRUE (panel->isVisible()) << "resetting leaves the panel open";
}

TEST_F (EditorSettingsTest, theEditorListensForPresetChangesWhileItIsOpen)
{
    struct Counter : PresetManager::Listener
    {
        int changes = 0;
        void onPresetChanged() override { ++changes; }
    } counter;
    processor.presetManager.addListener (&counter);

    {
        BelroAudioProcessorEditor editor (processor);
        auto* bar = findChildOfType<PresetBar> (test::mainPanel (editor));
        ASSERT_NE (bar, nullptr);
        // The bar owns the recorder from here on.
        auto* repaints = new test::RepaintRecorder();
        bar->setCachedComponentImage (repaints);
        processor.presetManager.loadPreset ("Squash");
        EXPECT_GT (repaints->wholeRepaints, 0) << "the bar shows the new name";
        ASSERT_TRUE (test::runPostedMessages());
    }

    // The closed editor has taken itself off the list (a call into it would touch freed memory),
    // and left the others on it.
    processor.presetManager.loadPreset ("Init");
    EXPECT_EQ (counter.changes, 2);
    processor.presetManager.removeListener (&counter);
}

namespace
{
/** The format pills as drawn: the left and right ends of each run of the pills' dark well along
    a row just under their top edge, in the card's right column. */
std::vector<juce::Range<int>> findPills (const juce::Image& image)
{
    constexpr int row = 86 + 342 + 3, left = 514, right = 830;
    std::vector<juce::Range<int>> pills;

    for (int x = left; x < right; ++x)
    {
        const auto c = image.getPixelAt (x, row);

        if (c.getRed() > 12 || c.getGreen() > 14 || c.getBlue() > 18)
            continue;

        if (! pills.empty() && x - pills.back().getEnd() < 4)
            pills.back().setEnd (x + 1);
        else
            pills.push_back ({ x, x + 1 });
    }

    return pills;
}
} // namespace

TEST_F (EditorSettingsTest, theCardNamesTheFormatsThisBuildMakesAndLightsTheOneRunning)
{
#if JUCE_LINUX
    const juce::StringArray expected { "VST3", "LV2" };
#else
    const juce::StringArray expected { "VST3" };
#endif
    EXPECT_EQ (SettingsPanel::getFormats(), expected);

    // The wrapper marks the processors it makes; this one is made as the LV2 wrapper would.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto lv2Processor = std::make_unique<BelroAudioProcessor>();

    BelroAudioProcessorEditor editor (*lv2Processor);
    auto& content = test::mainPanel (editor);
    click (findChild (content, "Settings and credits"));
    auto* panel = findChildOfType<SettingsPanel> (content);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->runningFormat, "LV2");
    for (int tick = 0; tick < 8; ++tick)
        panel->timerCallback();

    const auto image = test::render (*panel);
    const auto pills = findPills (image);
    ASSERT_EQ ((int) pills.size(), expected.size());

    // A pill is its text's spaced width plus 22 units; the run of its well under the top edge is
    // about 9 units shorter, cut by the corners of radius 10 and the outline.
    const auto font = makeFont (10.5f, true);
    for (int i = 0; i < expected.size(); ++i)
    {
        const auto width = getSpacedTextWidth (font, expected[i], 1.6f) + 22.0f;
        EXPECT_NEAR ((float) pills[(size_t) i].getLength(), width - 9.0f, 2.0f) << expected[i];

        // The running format's text is accent; the others' is dim.
        int accentPixels = 0;
        for (int y = 428 + 4; y < 428 + 16; ++y)
            for (int x = pills[(size_t) i].getStart(); x < pills[(size_t) i].getEnd(); ++x)
                accentPixels += test::isNear (image.getPixelAt (x, y), palette::accent, 60) ? 1 : 0;
        EXPECT_EQ (accentPixels > 0, expected[i] == "LV2") << expected[i];
    }
}

TEST_F (EditorSettingsTest, Pictures)
{
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    processor.presetManager.loadPreset ("808 Squasher");
    auto* panel = findChildOfType<SettingsPanel> (content);
    ASSERT_NE (panel, nullptr);
    test::saveSnapshot (test::render (editor), "editor-with-preset-bar");

    click (findChild (content, "Settings and credits"));
    // The click already ran the loop, so some real ticks may have passed; eight more finish the
    // fade from wherever it stands.
    for (int tick = 0; tick < 8; ++tick)
        panel->timerCallback();
    test::saveSnapshot (test::render (editor), "editor-settings-open");
}
