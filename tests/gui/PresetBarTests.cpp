#include "GuiTestSupport.h"
#include "MessageLoop.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/Palette.h"
#include "gui/PresetBar.h"
#include "presets/PresetFile.h"

using namespace belro;

namespace
{
// A menu item reduced to what the tests compare. The defaults describe an enabled item without
// tick or icon, so an expected entry spells out only what differs.
struct Entry
{
    enum Kind
    {
        header,
        separator,
        item
    };

    Kind kind;
    juce::String text;
    bool ticked = false;
    bool enabled = true;
    bool hasIcon = false;

    bool operator== (const Entry& other) const
    {
        return kind == other.kind && text == other.text && ticked == other.ticked && enabled == other.enabled && hasIcon == other.hasIcon;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The kind
// indexes the array, so the names must stay in the order of the enum.
void PrintTo (const Entry& e, std::ostream* out)
{
    static const char* kinds[] = { "header", "separator", "item" };
    *out << kinds[e.kind] << " \"" << e.text << "\"" << (e.ticked ? " ticked" : "") << (e.enabled ? "" : " disabled") << (e.hasIcon ? " icon" : "");
}

// Lists the top level of the menu in display order; the iterator does not descend into submenus by
// default.
std::vector<Entry> readMenu (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        const auto kind = item.isSectionHeader ? Entry::header : item.isSeparator ? Entry::separator
                                                                                  : Entry::item;
        entries.push_back ({ kind, item.text, item.isTicked, item.isEnabled, item.image != nullptr });
    }

    return entries;
}

// Runs the first item with this text that has an action, without showing the menu. It returns
// false if there is none, so a renamed command fails the assertion around the call.
bool runAction (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }

    return false;
}

// Looks at direct children only and tells buttons apart by their tooltip, so a changed tooltip
// text gives null here.
juce::Button* findButton (juce::Component& parent, const juce::String& tooltip)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getTooltip() == tooltip)
            return button;

    return nullptr;
}

// Returns the front-most modal component if it is an AlertWindow, and null if there is none or if
// something else, such as a popup menu, is in front.
juce::AlertWindow* topDialog()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

juce::String reasonShown (juce::AlertWindow& dialog)
{
    auto* label = dynamic_cast<juce::Label*> (dialog.getCustomComponent (0));
    return label != nullptr ? label->getText() : "(no reason line)";
}

// A key as the window system delivers it: to the focused component, then up to the dialog.
void press (juce::AlertWindow& dialog, int keyCode)
{
    auto* peer = dialog.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (dialog.hasKeyboardFocus (true));
    peer->handleKeyPress (juce::KeyPress (keyCode));
    ASSERT_TRUE (test::runPostedMessages());
}

float storedAir (const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto tree = readPresetStream (in);
    // Reads the value from the file itself, not from the processor. A missing entry gives -1,
    // which matches none of the expected values.
    return (float) tree.getChildWithProperty ("id", "air").getProperty ("value", -1.0);
}

// A hover or a move without any button, as the bar sees the pointer pass.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    return belro::test::makeMouseEvent (component, position, position, false, 0);
}
} // namespace

class PresetBarTest : public test::ProcessorFixture
{
protected:
    BelroLookAndFeel lookAndFeel;
    PresetManager& manager = processor.presetManager;
    // The bar's dialogs open in the component that holds it, as the main panel holds it.
    juce::Component window;
    PresetBar bar { processor.presetManager };

    void SetUp() override
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (100, 100, 1000, 580);
        window.addAndMakeVisible (bar);
        bar.setBounds (300, 22, 400, 34);
        window.addToDesktop (0);
        window.setVisible (true);
        // A menu closes itself when no window of the process has the focus.
        window.setWantsKeyboardFocus (true);
        window.toFront (true);
        ASSERT_TRUE (test::waitUntilOnDisplay (window));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        while (auto* dialog = topDialog())
            dialog->exitModalState (0);
        ASSERT_TRUE (test::runPostedMessages());
        window.removeChildComponent (&bar);
        window.setLookAndFeel (nullptr);
    }

    static juce::File userFile (const juce::String& name) { return getUserFolder().getChildFile (name + ".blro"); }

    // The id must name an existing parameter, since getRawParameterValue returns null for an
    // unknown one.
    float value (const char* id) { return apvts.getRawParameterValue (id)->load(); }

    // Builds the expected first section from the manager's own list, so a new factory preset needs
    // no change here. An empty name ticks nothing.
    std::vector<Entry> factoryEntries (const juce::String& ticked)
    {
        std::vector<Entry> entries { { Entry::header, "Factory" } };
        for (const auto& name : manager.getFactoryNames())
            entries.push_back ({ Entry::item, name, name == ticked });
        return entries;
    }

    static void addCommands (std::vector<Entry>& entries, bool canDelete)
    {
        entries.push_back ({ Entry::separator, {} });
        entries.push_back ({ Entry::item, "Save As...", false, true, true });
        entries.push_back ({ Entry::item, "Delete Preset", false, canDelete, true });
        entries.push_back ({ Entry::item, "Show Preset Folder", false, true, true });
    }

    juce::AlertWindow& openSaveDialog()
    {
        const auto menu = bar.createMenu();
        EXPECT_TRUE (runAction (menu, "Save As..."));
        // The action opens the dialog at once, so it can be looked up without running the message
        // loop. EXPECT is used because ASSERT cannot return from a function with a result.
        auto* dialog = topDialog();
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }
};

TEST_F (PresetBarTest, withoutUserPresetsTheMenuListsTheFactoryThenOneSeparatorAndTheCommands)
{
    auto expected = factoryEntries ("Init");
    addCommands (expected, false);

    const auto entries = readMenu (bar.createMenu());
    EXPECT_EQ (entries, expected);
    EXPECT_EQ (std::count_if (entries.begin(), entries.end(), [] (const Entry& e)
                              { return e.kind == Entry::separator; }),
               1);
}

TEST_F (PresetBarTest, withUserPresetsTheMenuAddsAUserSectionAndTicksTheCurrentOne)
{
    ASSERT_TRUE (manager.saveUserPreset ("b snare"));
    ASSERT_TRUE (manager.saveUserPreset ("A kick"));

    // The presets were saved in the order b, A, but the menu lists them sorted. Saving makes a
    // preset current, so A kick is ticked and no factory name is.
    auto expected = factoryEntries ({});
    expected.push_back ({ Entry::separator, {} });
    expected.push_back ({ Entry::header, "User" });
    expected.push_back ({ Entry::item, "A kick", true });
    expected.push_back ({ Entry::item, "b snare", false });
    addCommands (expected, true);

    EXPECT_EQ (readMenu (bar.createMenu()), expected);
}

TEST_F (PresetBarTest, deletePresetMovesExactlyTheCurrentUserPresetToTheTrash)
{
    const auto trash = home.getFolder().getChildFile (".local/share/Trash/files");
    // On Linux, JUCE moves a file to this folder only if the folder exists, so it is made inside
    // the fixture's home first.
    ASSERT_TRUE (trash.createDirectory());
    ASSERT_TRUE (manager.saveUserPreset ("Keep"));
    ASSERT_TRUE (manager.saveUserPreset ("Mine"));
    const auto menu = bar.createMenu();

    // The menu acts on the preset that was current when it opened.
    manager.loadPreset ("Keep");
    ASSERT_TRUE (runAction (menu, "Delete Preset"));

    EXPECT_FALSE (userFile ("Mine").exists());
    EXPECT_TRUE (trash.getChildFile ("Mine.blro").existsAsFile());
    EXPECT_FALSE (trash.getChildFile ("Keep.blro").exists());
    EXPECT_TRUE (userFile ("Keep").existsAsFile());
    EXPECT_EQ (manager.getUserPresetNames(), juce::StringArray ("Keep"));
}

// Where no trash can take the file (the data folder's parent is a file), nothing is erased
// before the user has said so.
TEST_F (PresetBarTest, withoutATrashDeletePresetAsksBeforeErasingForGood)
{
    const auto blocker = home.getFolder().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("a file"));
    setenv ("XDG_DATA_HOME", blocker.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE (manager.saveUserPreset ("Mine"));

    for (const bool confirm : { false, true })
    {
        ASSERT_TRUE (runAction (bar.createMenu(), "Delete Preset"));
        auto* question = topDialog();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), "Delete Preset");
        EXPECT_TRUE (question->getDescription().endsWith (juce::String::fromUTF8 ("Delete \xe2\x80\x9cMine\xe2\x80\x9d permanently?")))
            << question->getDescription();
        EXPECT_EQ (question->getNumButtons(), 2);
        EXPECT_TRUE (userFile ("Mine").existsAsFile()) << "nothing is erased while the question is open";

        if (confirm)
        {
            question->triggerButtonClick ("Delete");
            ASSERT_TRUE (test::runPostedMessages());
        }
        else
        {
            press (*question, juce::KeyPress::escapeKey);
        }

        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
        EXPECT_EQ (userFile ("Mine").existsAsFile(), ! confirm);
        EXPECT_EQ (manager.getCurrentPresetName(), confirm ? "Init" : "Mine");
    }

    unsetenv ("XDG_DATA_HOME");
}

TEST_F (PresetBarTest, deletePresetIsDisabledForEveryFactoryPreset)
{
    for (const auto& name : manager.getFactoryNames())
    {
        manager.loadPreset (name);
        for (const auto& entry : readMenu (bar.createMenu()))
            if (entry.text == "Delete Preset")
                EXPECT_FALSE (entry.enabled) << name;
    }
}

TEST_F (PresetBarTest, choosingAFactoryItemLoadsIt)
{
    ASSERT_TRUE (runAction (bar.createMenu(), "Squash"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Squash");
    // The parameter value shows that the preset reached the processor and that more than the
    // displayed name changed.
    EXPECT_NEAR (value ("air"), 34.0f, 0.5f);
}

TEST_F (PresetBarTest, theArrowsStepThroughEveryPresetWithWrapAround)
{
    ASSERT_TRUE (manager.saveUserPreset ("Mine"));
    auto* previous = findButton (bar, "Previous preset");
    auto* next = findButton (bar, "Next preset");
    ASSERT_NE (previous, nullptr);
    ASSERT_NE (next, nullptr);

    next->triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init") << "from the last user preset to the first factory one";

    previous->triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");
    previous->triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (manager.getCurrentPresetName(), "Top Enhancement");

    next->triggerClick();
    next->triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
    next->triggerClick();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (manager.getCurrentPresetName(), "808 Squasher");
}

TEST_F (PresetBarTest, theArrowsAndTheFieldSplitTheBarAsDesigned)
{
    struct Zone
    {
        int x;
        juce::Component* target;
        bool opensMenu;
    };

    const auto w = bar.getWidth();
    auto* previous = findButton (bar, "Previous preset");
    auto* next = findButton (bar, "Next preset");

    for (const auto& zone : { Zone { 0, previous, false },
                              Zone { 23, previous, false },
                              Zone { 24, &bar, false },
                              Zone { 25, &bar, false },
                              Zone { 26, &bar, true },
                              Zone { w / 2, &bar, true },
                              Zone { w - 26, &bar, true },
                              Zone { w - 25, &bar, false },
                              Zone { w - 24, next, false },
                              Zone { w - 1, next, false } })
    {
        EXPECT_EQ (bar.getComponentAt (zone.x, 17), zone.target) << "x = " << zone.x;

        if (zone.target == &bar)
        {
            test::pressMouse (bar, { (float) zone.x, 17.0f });
            EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), zone.opensMenu) << "x = " << zone.x;
            ASSERT_TRUE (test::runPostedMessages());
        }
    }
}

TEST_F (PresetBarTest, theSaveDialogStartsWithTheCurrentNameAndSavesAValidOneOnReturn)
{
    manager.loadPreset ("Squash");
    auto& dialog = openSaveDialog();
    EXPECT_EQ (dialog.getName(), "Save Preset");
    ASSERT_NE (dialog.getTextEditor ("name"), nullptr);
    EXPECT_EQ (dialog.getTextEditorContents ("name"), "Squash");
    EXPECT_TRUE (dialog.getTextEditor ("name")->hasKeyboardFocus (false)) << "ready for typing";

    // The spaces at both ends must be gone from the file name and the current preset name.
    dialog.getTextEditor ("name")->setText ("  My Squash ");
    press (dialog, juce::KeyPress::returnKey);

    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0) << "the dialog closed";
    EXPECT_TRUE (userFile ("My Squash").existsAsFile());
    EXPECT_EQ (manager.getCurrentPresetName(), "My Squash");
    EXPECT_NEAR (storedAir (userFile ("My Squash")), 34.0f, 0.5f);
}

TEST_F (PresetBarTest, escapeClosesTheSaveDialogWithoutSaving)
{
    auto& dialog = openSaveDialog();
    // The characters go through the window one at a time, like typing. They replace the suggested
    // name only if that text starts out selected.
    for (auto c : juce::String ("Unsaved"))
        dialog.getPeer()->handleKeyPress (juce::KeyPress (0, {}, c));
    EXPECT_EQ (dialog.getTextEditorContents ("name"), "Unsaved") << "typing replaces the name it started with";

    press (dialog, juce::KeyPress::escapeKey);

    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_FALSE (userFile ("Unsaved").exists());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
}

// One refused name and the exact message expected for it, both as UTF-8 bytes.
struct RefusalCase
{
    const char* typed;
    const char* reason;
};

void PrintTo (const RefusalCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class SaveRefusal : public PresetBarTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P (SaveRefusal, keepsTheDialogOpenWritesNothingAndSaysWhy)
{
    auto& dialog = openSaveDialog();
    dialog.getTextEditor ("name")->setText (juce::String::fromUTF8 (GetParam().typed));
    press (dialog, juce::KeyPress::returnKey);

    EXPECT_EQ (topDialog(), &dialog) << "still open";
    EXPECT_EQ (reasonShown (dialog), juce::String::fromUTF8 (GetParam().reason));
    EXPECT_TRUE (dialog.getTextEditor ("name")->hasKeyboardFocus (false)) << "back in the field";
    // Folders count as well, so a name such as Kick/Snare must not create one either.
    EXPECT_TRUE (getUserFolder().findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");

    // The reason goes once a name is accepted.
    dialog.getTextEditor ("name")->setText ("Fine");
    press (dialog, juce::KeyPress::returnKey);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_EQ (manager.getCurrentPresetName(), "Fine");
}

// Some messages are split into two literals because a hex escape takes in every hex digit that
// follows: 808, or the c of com1, would otherwise become part of the escape before it. The padded
// 808 Squasher shows that names are trimmed before they are compared with the factory list.
INSTANTIATE_TEST_SUITE_P (PresetBar,
                          SaveRefusal,
                          ::testing::Values (RefusalCase { "Init", "\xe2\x80\x9cInit\xe2\x80\x9d is the name of a factory preset." },
                                             RefusalCase { " 808 Squasher ", "\xe2\x80\x9c"
                                                                             "808 Squasher\xe2\x80\x9d is the name of a factory preset." },
                                             RefusalCase { "", "Type a name for the preset." },
                                             RefusalCase { "   ", "Type a name for the preset." },
                                             RefusalCase { "Kick/Snare", "A preset name cannot contain \xe2\x80\x9c/\xe2\x80\x9d." },
                                             RefusalCase { "Why?", "A preset name cannot contain \xe2\x80\x9c?\xe2\x80\x9d." },
                                             RefusalCase { "tab\there", "A preset name cannot contain control characters." },
                                             RefusalCase { "..", "\xe2\x80\x9c..\xe2\x80\x9d names a folder, not a file." },
                                             RefusalCase { "com1", "\xe2\x80\x9c"
                                                                   "com1\xe2\x80\x9d is reserved for a device on Windows." }));

TEST_F (PresetBarTest, aFailedWriteKeepsTheDialogOpenAndSaysSo)
{
    ASSERT_TRUE (getUserFolder().deleteRecursively());
    // A plain file at the folder's path makes the write fail although the name itself is valid.
    ASSERT_TRUE (getUserFolder().replaceWithText ("a file where the folder should be"));

    auto& dialog = openSaveDialog();
    dialog.getTextEditor ("name")->setText ("Lost");
    press (dialog, juce::KeyPress::returnKey);

    EXPECT_EQ (topDialog(), &dialog);
    EXPECT_EQ (reasonShown (dialog), "The preset file could not be written.");
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
}

TEST_F (PresetBarTest, anExistingNameIsReplacedOnlyAfterAskingFirst)
{
    test::setParameter (processor, "air", 10.0f);
    ASSERT_TRUE (manager.saveUserPreset ("Mine"));
    manager.loadPreset ("Init");
    test::setParameter (processor, "air", 90.0f);
    auto contentOfMine = []
    {
        juce::MemoryBlock bytes;
        userFile ("Mine").loadFileAsData (bytes);
        return bytes;
    };
    const auto before = contentOfMine();

    auto& dialog = openSaveDialog();
    dialog.getTextEditor ("name")->setText ("Mine");
    press (dialog, juce::KeyPress::returnKey);

    auto* question = topDialog();
    ASSERT_NE (question, nullptr);
    ASSERT_NE (question, &dialog);
    EXPECT_EQ (question->getName(), "Replace Preset");
    EXPECT_EQ (question->getNumButtons(), 2);
    EXPECT_EQ (contentOfMine(), before) << "nothing is written while the question is open";

    press (*question, juce::KeyPress::escapeKey);
    EXPECT_EQ (topDialog(), &dialog) << "Cancel returns to the name";
    EXPECT_EQ (contentOfMine(), before);
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");

    press (dialog, juce::KeyPress::returnKey);
    question = topDialog();
    ASSERT_NE (question, &dialog);
    question->triggerButtonClick ("Replace");
    ASSERT_TRUE (test::runPostedMessages());

    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");
    EXPECT_NEAR (storedAir (userFile ("Mine")), 90.0f, 1e-3f);
}

TEST_F (PresetBarTest, closingTheBarWithTheDialogOpenIsSafe)
{
    auto second = std::make_unique<PresetBar> (manager);
    window.addAndMakeVisible (*second);
    runAction (second->createMenu(), "Save As...");
    ASSERT_NE (topDialog(), nullptr);
    ASSERT_EQ (topDialog()->getParentComponent(), &window);

    second.reset();
    ASSERT_TRUE (test::runPostedMessages());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_EQ (window.getNumChildComponents(), 1) << "only the fixture's bar is left";
}

// Closing one instance's window leaves every other menu open: another instance's, or the
// host's own, whether opened before this bar's menu or after it.
TEST_F (PresetBarTest, closingTheBarDismissesOnlyItsOwnMenu)
{
    for (const bool otherFirst : { true, false })
    {
        SCOPED_TRACE (otherFirst ? "the other menu opened first" : "the other menu opened last");
        auto closing = std::make_unique<PresetBar> (manager);
        closing->setLookAndFeel (&lookAndFeel);
        closing->setBounds (0, 0, 400, 34);
        juce::PopupMenu hostMenu;
        hostMenu.addItem ("Host command", [] {});

        juce::Component::SafePointer<juce::Component> other, own;
        auto openOther = [&]
        {
            hostMenu.showMenuAsync (juce::PopupMenu::Options());
            other = juce::Component::getCurrentlyModalComponent();
        };
        if (otherFirst)
            openOther();
        closing->showMenu();
        own = juce::Component::getCurrentlyModalComponent();
        if (! otherFirst)
            openOther();
        ASSERT_TRUE (test::runPostedMessages());
        ASSERT_NE (other, nullptr);
        ASSERT_NE (own, nullptr);
        ASSERT_NE (other.getComponent(), own.getComponent());

        closing->setLookAndFeel (nullptr);
        closing.reset();
        ASSERT_TRUE (test::runPostedMessages());

        EXPECT_TRUE (own == nullptr || ! own->isVisible()) << "the closed bar's menu is gone";
        ASSERT_NE (other, nullptr);
        EXPECT_TRUE (other->isVisible()) << "the other menu stays open";
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (test::runPostedMessages());
    }
}

TEST_F (PresetBarTest, Pictures)
{
    juce::Image sheet (juce::Image::ARGB, 440 * 2, 220 * 2, true);
    juce::Image idle, hovered, longName;
    {
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.fillAll (palette::background);
        auto row = [&g] (const juce::Image& image, int y)
        { g.drawImageAt (image, 20, y); };

        idle = test::render (bar);
        row (idle, 20);
        bar.mouseEnter (mouseEventAt (bar, { 200.0f, 17.0f }));
        hovered = test::render (bar);
        row (hovered, 70);
        bar.mouseExit (mouseEventAt (bar, { 200.0f, 40.0f }));

        manager.saveUserPreset ("An Unusually Long Preset Name For A Kick");
        longName = test::render (bar);
        row (longName, 120);
        bar.setSize (140, 34);
        row (test::render (bar), 170);
        bar.setSize (400, 34);
    }
    test::saveSnapshot (sheet, "preset-bar");

    // The hover outline runs along the field's top edge in the accent colour.
    EXPECT_GT (hovered.getPixelAt (200, 0).getGreen(), idle.getPixelAt (200, 0).getGreen() + 16);

    // A long name keeps clear of the file icon (26 … 54) and the caret (354 … 374).
    for (int y = 0; y < 34; ++y)
        for (auto x : { 30, 40, 50, 358, 364, 370 })
            EXPECT_FALSE (test::isNear (longName.getPixelAt (x, y), palette::accent, 60)) << x << ", " << y;

    // The menu in its own window, with factory and user presets and a user preset current.
    manager.saveUserPreset ("Room Kick");
    bar.showMenu();

    juce::Component* menuWindow = nullptr;
    const auto menuIsOpen = [&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isVisible())
                menuWindow = c;
        return menuWindow != nullptr;
    };
    ASSERT_TRUE (test::runMessageLoopUntil (menuIsOpen));
    ASSERT_TRUE (test::waitUntilOnDisplay (*menuWindow));
    test::saveSnapshot (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), true, 2.0f), "preset-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (test::runPostedMessages());

    // The save dialog with a refused name, and the question before a replace.
    auto& dialog = openSaveDialog();
    dialog.getTextEditor ("name")->setText ("808 Squasher");
    press (dialog, juce::KeyPress::returnKey);
    test::saveSnapshot (dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 2.0f), "save-dialog-refused");

    dialog.getTextEditor ("name")->setText ("Room Kick");
    press (dialog, juce::KeyPress::returnKey);
    auto* question = topDialog();
    ASSERT_NE (question, &dialog);
    test::saveSnapshot (question->createComponentSnapshot (question->getLocalBounds(), true, 2.0f), "save-dialog-replace");
    press (*question, juce::KeyPress::escapeKey);
}
