/*
 * Declares the set of LookAndFeel hooks the editor replaces; hooks not listed keep the behaviour
 * of LookAndFeel_V4. The editor sets one instance on itself, from which its child components
 * inherit it, and clears it in its destructor before the instance goes away. JUCE calls the hooks
 * on its own schedule, so they must not depend on being called in a certain order.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace belro
{
/** The editor's look for JUCE's own widgets (buttons, alert boxes, popup menus, the sliders
    inside the knobs), so they match the custom components. */
class BelroLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BelroLookAndFeel();

    // Called before drawButtonText for the same button, so the text lies on top of the background.
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // The text area and layout are prepared by the alert window; changing the panel's margins does
    // not move the text.
    void drawAlertBox (juce::Graphics&,
                       juce::AlertWindow&,
                       const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    // The area is in the coordinates of the graphics context passed in, so drawing must start from
    // its position and not assume zero.
    void drawPopupMenuItem (juce::Graphics&,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&,
                                     const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    // The width must cover what drawPopupMenuItem places around the text. Change the two together,
    // or long items end in an ellipsis.
    void getIdealPopupMenuItemSize (const juce::String& text,
                                    bool isSeparator,
                                    int standardMenuItemHeight,
                                    int& idealWidth,
                                    int& idealHeight) override;
    // JUCE keeps this many pixels free between the menu's edge and its items.
    int getPopupMenuBorderSize() override;
    void drawPopupMenuColumnSeparatorWithOptions (juce::Graphics&,
                                                  const juce::Rectangle<int>& bounds,
                                                  const juce::PopupMenu::Options&) override;
    // Must leave room for the line that the column separator hook draws.
    int getPopupMenuColumnSeparatorWidthWithOptions (const juce::PopupMenu::Options&) override;

    // The three positions are pixel coordinates along the slider's direction of travel.
    void drawLinearSlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle,
                           juce::Slider&) override;
    // The position is a share from 0 to 1, unlike the pixel position of the linear slider, and the
    // angles are in radians.
    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BelroLookAndFeel)
};
} // namespace belro
