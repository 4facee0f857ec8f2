#include "PresetBar.h"

#include "Drawing.h"
#include "Fonts.h"
#include "Palette.h"

namespace belro
{
namespace
{
    std::unique_ptr<juce::Drawable> createMenuIcon (icons::Id icon)
    {
        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (icons::getPath (icon));
        drawable->setFill (palette::text);
        return drawable;
    }

    juce::String quoted (const juce::String& name)
    {
        // The quotation marks lie outside ASCII, so they are given as UTF-8 bytes and decoded
        // explicitly.
        return juce::String::fromUTF8 ("\xe2\x80\x9c") + name + juce::String::fromUTF8 ("\xe2\x80\x9d");
    }

    /** One line under the name field that says why the name cannot be saved. */
    juce::String describe (PresetNameProblem problem, const juce::String& name)
    {
        // The name must be the one that was checked, because the forbidden character is looked up
        // in it again. A name without a problem yields an empty line.
        switch (problem)
        {
            case PresetNameProblem::empty:
                return "Type a name for the preset.";
            case PresetNameProblem::factoryName:
                return quoted (name) + " is the name of a factory preset.";
            case PresetNameProblem::forbiddenCharacter:
                return "A preset name cannot contain " + quoted (juce::String::charToString (findForbiddenCharacter (name))) + ".";
            case PresetNameProblem::controlCharacter:
                return "A preset name cannot contain control characters.";
            case PresetNameProblem::folderName:
                return quoted (name) + " names a folder, not a file.";
            case PresetNameProblem::deviceName:
                return quoted (name) + " is reserved for a device on Windows.";
            case PresetNameProblem::none:
                break;
        }

        return {};
    }

    // A name wider than its space loses letters at the end behind an ellipsis rather than
    // running over the icons.
    juce::String fitToWidth (const juce::Font& font, juce::String text, float width)
    {
        // Must equal the spacing paint() passes to drawSpacedText(), or the measured width would
        // differ from the drawn one.
        constexpr float tracking = 1.0f;

        if (getSpacedTextWidth (font, text, tracking) <= width)
            return text;

        const auto ellipsis = juce::String::charToString (0x2026);

        // Measures the text just as it will be returned, trimmed and with the ellipsis, so a cut
        // after "WARM " gives "WARM…" with no gap. If not even one letter fits, the result is
        // empty rather than a lone ellipsis.
        while (text.isNotEmpty() && getSpacedTextWidth (font, text.trimEnd() + ellipsis, tracking) > width)
            text = text.dropLastCharacters (1);

        return text.isEmpty() ? juce::String() : text.trimEnd() + ellipsis;
    }

    // AlertWindow stores the value given to addButton() as the button's command id, which is what
    // this matches. The result is null if no button has it.
    juce::TextButton* findButton (juce::AlertWindow& window, int commandId)
    {
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getCommandID() == commandId)
                return button;

        return nullptr;
    }
} // namespace

/** "Save Preset": a name field with a line under it for the reason a name was refused. Its
    Save button only reports; the bar closes the dialog once the preset is written. */
class PresetBar::SaveDialog : public juce::AlertWindow
{
public:
    SaveDialog (const juce::String& initialName, juce::LookAndFeel& look, std::function<void()> onSave)
        : juce::AlertWindow ("Save Preset", "Preset name:", juce::MessageBoxIconType::NoIcon, nullptr)
    {
        // Set before any child is added, so the field and buttons are built with the editor's
        // look.
        setLookAndFeel (&look);
        addTextEditor ("name", initialName, juce::String(), false);

        reason.setFont (makeFont (12.5f, false));
        reason.setColour (juce::Label::textColourId, palette::amber);
        reason.setJustificationType (juce::Justification::centredLeft);
        reason.setBorderSize ({});
        // Takes its width from the name field, which must already have been added.
        reason.setSize (getTextEditor ("name")->getWidth(), 16);
        // The window does not take ownership of a custom component; the label remains a member of
        // the dialog.
        addCustomComponent (&reason);

        // The button's built-in handler, which would end the modal state, is replaced below, and
        // Return then takes the same route as a click. Cancel keeps its handler and ends the
        // dialog with 0.
        addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // Saving may fail, and the dialog must then stay open to say why.
        if (auto* saveButton = findButton (*this, 1))
            saveButton->onClick = std::move (onSave);
    }

    ~SaveDialog() override { setLookAndFeel (nullptr); }

    // Trimmed here, so the check, the search for an existing preset and the saved name all see the
    // same text: " Pad " counts as "Pad".
    juce::String getEnteredName() const { return getTextEditorContents ("name").trim(); }

    // An empty line clears the previous reason, which is how a declined replacement returns to the
    // field.
    void showReason (const juce::String& line)
    {
        reason.setText (line, juce::dontSendNotification);
        focusField();
    }

    // The buttons come first in the window's focus order; typing belongs in the field.
    void focusField()
    {
        if (auto* field = getTextEditor ("name"))
            field->grabKeyboardFocus();
    }

private:
    juce::Label reason;
};

/** The field as the keyboard and screen readers reach it: it draws nothing, leaves clicks to the
    bar, and opens the menu on Return, Space or Down. Screen readers see a combo box named
    "Preset" whose value is the current preset's name. */
class PresetBar::MenuField : public juce::Component
{
public:
    MenuField (std::function<juce::String()> nameToShow, std::function<void()> openMenu)
        : name (std::move (nameToShow)),
          open (std::move (openMenu))
    {
        setTitle ("Preset");
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);
        setInterceptsMouseClicks (false, false);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key != juce::KeyPress::returnKey && key != juce::KeyPress::spaceKey && key != juce::KeyPress::downKey)
            return false;

        open();
        return true;
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        struct Name : juce::AccessibilityTextValueInterface
        {
            explicit Name (std::function<juce::String()> nameToRead) : read (std::move (nameToRead)) {}

            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return read(); }
            void setValueAsString (const juce::String&) override {}

            std::function<juce::String()> read;
        };

        return std::make_unique<juce::AccessibilityHandler> (
            *this,
            juce::AccessibilityRole::comboBox,
            juce::AccessibilityActions()
                .addAction (juce::AccessibilityActionType::press, open)
                .addAction (juce::AccessibilityActionType::showMenu, open),
            juce::AccessibilityHandler::Interfaces { std::make_unique<Name> (name) });
    }

private:
    std::function<juce::String()> name;
    std::function<void()> open;
};

PresetBar::PresetBar (PresetManager& manager)
    : presetManager (manager)
{
    menuField = std::make_unique<MenuField> ([this]
                                             { return presetManager.getCurrentPresetName(); },
                                             [this]
                                             { showMenu(); });
    addAndMakeVisible (previousButton);
    addAndMakeVisible (*menuField);
    addAndMakeVisible (nextButton);
    previousButton.onClick = [this]
    { presetManager.stepPreset (-1); };
    nextButton.onClick = [this]
    { presetManager.stepPreset (+1); };
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PresetBar::~PresetBar()
{
    // Our open menu paints with this editor's look and feel, which goes with the editor. Menus of
    // other instances and of the host stay open.
    if (menuWindow != nullptr)
    {
        menuWindow->setLookAndFeel (nullptr);
        menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }
}

void PresetBar::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

// Opens the menu over the field alone. In a bar 300 wide that is x from 26 to 274; the buttons end
// at 24 and start again at 276, and a press in the gaps between does nothing.
void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.getPosition().x;

    if (x > 25 && x <= getWidth() - 26)
        showMenu();
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const juce::Rectangle<float> field { 26.0f, 0.0f, juce::jmax (w - 52.0f, 0.0f), juce::jmax (h, 0.0f) };
    const auto fw = field.getWidth();
    drawInsetPanel (g, field, 5.0f, palette::inset);

    if (hovered)
    {
        g.setColour (palette::accent.withAlpha ((juce::uint8) 0x38));
        g.drawRoundedRectangle (26.5f, 0.5f, juce::jmax (fw - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);
    }

    // The field is split into a slot for the file icon, the name, and a slot for the caret, with
    // the slots shrinking first to what a narrow field has. In a bar 300 wide the field spans 26
    // to 274, the icon slot ends at 54, the name runs from 58 to 250 and the caret slot starts at
    // 254.
    const auto a = juce::jmin (fw, 28.0f);
    drawIcon (g, icons::file, { (a - 13.0f) * 0.5f + 26.0f, (h - 13.0f) * 0.5f, 13.0f, 13.0f }, palette::textDim);

    const auto r = fw - a;
    const auto c = juce::jmin (r, 20.0f);
    drawIcon (g,
              icons::caretDown,
              { (c - 10.0f) * 0.5f + 26.0f + fw - c, (h - 10.0f) * 0.5f, 10.0f, 10.0f },
              hovered ? palette::accent : palette::textDim);

    const auto font = makeFont (12.5f, true);
    const juce::Rectangle<float> nameArea { 26.0f + a + 4.0f, 0.0f, juce::jmax (r - c - 8.0f, 0.0f), juce::jmax (h, 0.0f) };
    g.setFont (font);
    g.setColour (hovered ? palette::accentLight : palette::accent);
    // The name is put in capitals before it is fitted, since the width must be measured on the
    // text that is drawn.
    drawSpacedText (g,
                    fitToWidth (font, presetManager.getCurrentPresetName().toUpperCase(), nameArea.getWidth()),
                    nameArea,
                    1.0f,
                    juce::Justification::centred);
}

void PresetBar::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto a = juce::jmin (w, 24);
    const auto b = juce::jmin (w - a, 24);

    previousButton.setBounds (0, 0, a, h);
    menuField->setBounds (26, 0, juce::jmax (w - 52, 0), h);
    nextButton.setBounds (w - b, 0, b, h);
}

juce::PopupMenu PresetBar::createMenu()
{
    const auto current = presetManager.getCurrentPresetName();
    const auto& factory = presetManager.getFactoryNames();
    juce::PopupMenu menu;

    // JUCE runs a chosen item's action from the message loop, when the bar may be gone.
    auto whileOpen = [bar = SafePointer<PresetBar> (this)] (std::function<void (PresetBar&)> action)
    {
        return [bar, action]
        {
            if (bar != nullptr)
                action (*bar);
        };
    };

    // Each action holds its own copy of the name, so it stays right however the lists change.
    auto addPresets = [&menu, &current, &whileOpen] (const juce::String& header, const juce::StringArray& names)
    {
        menu.addSectionHeader (header);

        for (const auto& name : names)
            menu.addItem (name, true, name == current, whileOpen ([name] (PresetBar& bar)
                                                                  { bar.presetManager.loadPreset (name); }));
    };

    addPresets ("Factory", factory);

    if (const auto user = presetManager.getUserPresetNames(); ! user.isEmpty())
    {
        menu.addSeparator();
        addPresets ("User", user);
    }

    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Save As...")
                      .setImage (createMenuIcon (icons::save))
                      .setAction (whileOpen ([] (PresetBar& bar)
                                             { bar.promptSave(); })));
    menu.addItem (juce::PopupMenu::Item ("Delete Preset")
                      .setEnabled (! factory.contains (current))
                      .setImage (createMenuIcon (icons::trash))
                      .setAction (whileOpen ([current] (PresetBar& bar)
                                             { bar.deletePreset (current); })));
    menu.addItem (juce::PopupMenu::Item ("Show Preset Folder")
                      .setImage (createMenuIcon (icons::folderOpen))
                      .setAction (whileOpen ([] (PresetBar& bar)
                                             { bar.presetManager.revealPresetFolder(); })));

    // The menu is a window of its own and would otherwise take the default look.
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

void PresetBar::showMenu()
{
    const auto* before = juce::Component::getCurrentlyModalComponent();
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumNumColumns (2).withMaximumNumColumns (3));

    // JUCE hands out no handle on the menu's window; it is the modal component the menu has just entered.
    if (auto* shown = juce::Component::getCurrentlyModalComponent(); shown != before)
        menuWindow = shown;
}

void PresetBar::deletePreset (const juce::String& name)
{
    if (! presetManager.deleteUserPreset (name))
        askToErase (name);
}

void PresetBar::askToErase (const juce::String& name)
{
    // There is no trash to bring it back from, so only a deliberate click erases it.
    ask (eraseDialog, "Delete Preset", "Delete " + quoted (name) + " permanently?", "Delete", {}, [this, name] (bool confirmed)
         {
             if (confirmed)
                 presetManager.eraseUserPreset (name); });
}

void PresetBar::ask (std::unique_ptr<juce::AlertWindow>& slot,
                     const juce::String& title,
                     const juce::String& question,
                     const juce::String& confirm,
                     const juce::KeyPress& confirmKey,
                     std::function<void (bool confirmed)> onAnswer)
{
    slot = std::make_unique<juce::AlertWindow> (title, question, juce::MessageBoxIconType::NoIcon, nullptr);
    slot->setLookAndFeel (&getLookAndFeel());
    slot->addButton (confirm, 1, confirmKey);
    slot->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    showOverHolder (*slot);

    slot->enterModalState (true,
                           juce::ModalCallbackFunction::create ([bar = SafePointer<PresetBar> (this), &slot, dialog = slot.get(), onAnswer = std::move (onAnswer)] (int result)
                                                                {
                                                                    // The slot is the bar's own, so it is there while the bar is.
                                                                    if (bar == nullptr || slot.get() != dialog)
                                                                        return;

                                                                    slot->setLookAndFeel (nullptr);
                                                                    slot.reset();
                                                                    onAnswer (result == 1); }),
                           false);
}

void PresetBar::showOverHolder (juce::AlertWindow& dialog)
{
    // A window of its own would be centred on the screen, unscaled, and could hide behind a
    // host's plug-in window while the editor waits for it.
    if (auto* holder = getParentComponent())
    {
        holder->addChildComponent (dialog);
        dialog.setCentrePosition (holder->getLocalBounds().getCentre());
    }
}

void PresetBar::promptSave()
{
    saveDialog = std::make_unique<SaveDialog> (presetManager.getCurrentPresetName(), getLookAndFeel(), [this]
                                               { submitName(); });
    showOverHolder (*saveDialog);

    // Cancel, Escape and a finished save all end here; a newer dialog is left alone.
    saveDialog->enterModalState (true,
                                 juce::ModalCallbackFunction::create ([bar = SafePointer<PresetBar> (this), dialog = saveDialog.get()] (int)
                                                                      {
                                                                          if (bar != nullptr && bar->saveDialog.get() == dialog)
                                                                              bar->saveDialog.reset(); }),
                                 false);
    saveDialog->focusField();
}

// Runs from the Save button while the dialog is open. The name is checked first, so a refused one
// never reaches the search or the disk, and only a successful write closes the dialog.
void PresetBar::submitName()
{
    const auto name = saveDialog->getEnteredName();

    if (const auto problem = presetManager.checkUserPresetName (name); problem != PresetNameProblem::none)
        saveDialog->showReason (describe (problem, name));
    else if (presetManager.hasUserPreset (name))
        askToReplace (name);
    else
        save (name);
}

void PresetBar::askToReplace (const juce::String& name)
{
    ask (replaceDialog, "Replace Preset", "Replace the preset " + quoted (name) + "?", "Replace", juce::KeyPress (juce::KeyPress::returnKey), [this, name] (bool confirmed)
         {
             if (saveDialog == nullptr)
                 return;

             if (confirmed)
                 save (name);
             else
                 saveDialog->showReason ({}); });
}

// Needs an open save dialog. On success it ends the modal state instead of resetting the pointer,
// because this can run inside the click of that dialog's own button; the callback from
// promptSave() destroys the window afterwards. On failure the dialog stays open with the name
// intact for another try.
void PresetBar::save (const juce::String& name)
{
    if (presetManager.saveUserPreset (name))
        saveDialog->exitModalState (1);
    else
        saveDialog->showReason ("The preset file could not be written.");
}
} // namespace belro
