#pragma once

#include "ClickFocus.h"
#include "IconButton.h"
#include "LeftButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace belro
{
/** A square showing a window glyph at one of the three interface sizes. */
class SizeButton : public LeftButtonOnly
{
public:
    SizeButton (float glyphScale, const juce::String& description);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    float glyphScale;
    bool selected = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SizeButton)
};

/** An icon and a letter-spaced caption that open a web address in the system browser on a left
    click. */
class LinkButton : public LeftButtonOnly
{
public:
    LinkButton (const juce::String& text, const juce::String& url, icons::Id icon);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String text, url;
    icons::Id icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkButton)
};

/** The heart card that opens the sponsorship page on a left click. */
class SponsorButton : public LeftButtonOnly
{
public:
    SponsorButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour heartColour { 0xFFDB61A2 };
    juce::String url;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SponsorButton)
};

/** The "Settings and credits" overlay: a dimmed backdrop over the whole panel with a 660 × 408
    card of settings on the left and credits on the right. It fades in when shown, closes on its
    close button, on Escape or on a press outside the card, and does nothing itself: every
    action goes out through a callback. */
class SettingsPanel : public juce::Component,
                      public juce::Timer
{
public:
    SettingsPanel();
    ~SettingsPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void resized() override;
    void timerCallback() override;

    /** Marks the size shown as selected, clamped to 0 … 2; never resizes anything itself. */
    void setCurrentSize (int size);
    int getCurrentSize() const noexcept { return currentSize; }
    /** The version row's text: "v" and the plug-in's version. */
    static juce::String getVersionText();
    float getFadeAlpha() const noexcept { return fadeAlpha; }

    std::function<void()> onClose;
    std::function<void()> onOpenPresetFolder;
    std::function<void()> onRescanPresets;
    std::function<void()> onResetParameters;
    std::function<void (int)> onSizeChosen;

    /** The plug-in formats that this build makes, as the card's pills name them. */
    static juce::StringArray getFormats();

    /** The latency row's text, set by the owner each time it opens the panel. */
    juce::String latencyText;
    /** The format of the running instance ("VST3", "LV2"), whose pill is lit; set by the owner. */
    juce::String runningFormat;

private:
    juce::Rectangle<float> getCard() const;

    int currentSize = 1;
    float fadeAlpha = 0.0f;

    IconButton closeButton { icons::close, "Close", false, 0.46f };
    IconButton openFolderButton { icons::folderOpen, "Open the preset folder", true, 0.52f };
    IconButton rescanButton { icons::refresh, "Re-read the preset folder", true, 0.52f };
    IconButton resetButton { icons::reset, "Reset every parameter", true, 0.52f };
    LinkButton authorLink;
    SponsorButton sponsorButton;
    SizeButton smallButton { 0.42f, "Small interface" };
    SizeButton mediumButton { 0.62f, "Medium interface" };
    SizeButton largeButton { 0.82f, "Large interface" };
    // The panel holds the focus while it is open; Tab stays among the card's controls.
    ClickFocus clickFocus { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
} // namespace belro
