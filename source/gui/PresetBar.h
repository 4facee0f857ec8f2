#pragma once

#include "IconButton.h"

#include "../presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace belro
{
/** The preset selector: the current preset's name in a recessed field between a previous and a
    next arrow; a click on the field opens the preset menu, whose "Save As..." asks for a name.
    The preset manager does all the work; the bar keeps no preset state.

    Its dialogs open inside the component that holds the bar (the editor's main panel), centred
    on it and drawn at its scale. */
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (PresetManager& manager);
    ~PresetBar() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The menu as the presets stand now: factory and user presets, then the commands. */
    juce::PopupMenu createMenu();
    void showMenu();

private:
    class SaveDialog;
    class MenuField;

    void showOverHolder (juce::AlertWindow& dialog);
    void promptSave();
    void submitName();
    void askToReplace (const juce::String& name);
    void save (const juce::String& name);
    /** To the trash; where there is none, erased after asking. */
    void deletePreset (const juce::String& name);
    void askToErase (const juce::String& name);
    /** Puts a question into its slot with a confirming button and Cancel (Escape); onAnswer hears
        whether it was confirmed, unless the bar went or a newer question took the slot. */
    void ask (std::unique_ptr<juce::AlertWindow>& slot,
              const juce::String& title,
              const juce::String& question,
              const juce::String& confirm,
              const juce::KeyPress& confirmKey,
              std::function<void (bool confirmed)> onAnswer);

    PresetManager& presetManager;
    bool hovered = false;
    IconButton previousButton { icons::caretLeft, "Previous preset", false, 0.40f };
    IconButton nextButton { icons::caretRight, "Next preset", false, 0.40f };
    // The name field as a Tab stop between the arrows.
    std::unique_ptr<MenuField> menuField;
    std::unique_ptr<SaveDialog> saveDialog;
    std::unique_ptr<juce::AlertWindow> replaceDialog;
    std::unique_ptr<juce::AlertWindow> eraseDialog;
    // The window of the menu this bar opened last, while it is open.
    SafePointer<juce::Component> menuWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace belro
