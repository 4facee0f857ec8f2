/*
 * Checks BelroLookAndFeel without opening a window. A parameterised test compares its colours with
 * the palette, and another compares two further ids with a plain LookAndFeel_V4. The popup menu
 * tests call the size and drawing methods directly: sizes come back through reference arguments,
 * and items are painted into a transparent image whose pixels are then read, so alpha tells what
 * was drawn from what was left alone.
 */
#include "GuiTestSupport.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/Palette.h"

using namespace belro;

// One case of the table below: a JUCE colour id and the palette colour that must be found under
// it.
struct ColourSetting
{
    int colourId;
    juce::Colour expected;
};

class LookAndFeelColours : public ::testing::TestWithParam<ColourSetting>
{
};

TEST_P (LookAndFeelColours, AreThePaletteColours)
{
    BelroLookAndFeel lookAndFeel;
    // The packed ARGB values include alpha, so a colour that differs only in transparency fails
    // too.
    EXPECT_EQ (lookAndFeel.findColour (GetParam().colourId).getARGB(), GetParam().expected.getARGB());
}

INSTANTIATE_TEST_SUITE_P (Widgets,
                          LookAndFeelColours,
                          ::testing::Values (ColourSetting { juce::Label::textColourId, palette::text },
                                             ColourSetting { juce::TextButton::buttonColourId, palette::panel },
                                             ColourSetting { juce::TextButton::textColourOffId, palette::textDim },
                                             ColourSetting { juce::TextButton::textColourOnId, palette::accent },
                                             ColourSetting { juce::ComboBox::backgroundColourId, palette::inset },
                                             ColourSetting { juce::ComboBox::textColourId, palette::accent },
                                             ColourSetting { juce::ComboBox::outlineColourId, palette::outline },
                                             ColourSetting { juce::PopupMenu::backgroundColourId, palette::panel },
                                             ColourSetting { juce::PopupMenu::textColourId, palette::textBright },
                                             ColourSetting { juce::PopupMenu::headerTextColourId, palette::accent },
                                             ColourSetting { juce::PopupMenu::highlightedBackgroundColourId, palette::accentDark },
                                             ColourSetting { juce::AlertWindow::backgroundColourId, palette::panel },
                                             ColourSetting { juce::AlertWindow::textColourId, palette::textBright },
                                             ColourSetting { juce::AlertWindow::outlineColourId, palette::outline },
                                             ColourSetting { juce::TextEditor::backgroundColourId, palette::inset },
                                             ColourSetting { juce::TextEditor::textColourId, palette::textBright },
                                             ColourSetting { juce::TextEditor::highlightColourId, palette::accentDark },
                                             ColourSetting { juce::TextEditor::outlineColourId, palette::outline },
                                             ColourSetting { juce::TextEditor::focusedOutlineColourId, palette::accent },
                                             ColourSetting { juce::CaretComponent::caretColourId, palette::accent }));

// Replacing the whole colour scheme instead of single colours would show up here as a different
// scrollbar thumb or tooltip background.
TEST (LookAndFeel, KeepsTheDefaultDarkSchemeForEveryOtherColour)
{
    BelroLookAndFeel ours;
    juce::LookAndFeel_V4 plain;
    EXPECT_EQ (ours.findColour (juce::ScrollBar::thumbColourId), plain.findColour (juce::ScrollBar::thumbColourId));
    EXPECT_EQ (ours.findColour (juce::TooltipWindow::backgroundColourId),
               plain.findColour (juce::TooltipWindow::backgroundColourId));
}

TEST (PopupMenuSizes, SeparatorsAreHalfAStandardItemHigh)
{
    BelroLookAndFeel lookAndFeel;
    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 30, width, height);
    EXPECT_EQ (width, 60);
    EXPECT_EQ (height, 15);
    // With a standard height of 0 there is nothing to halve, and a fixed 11 is expected.
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 0, width, height);
    EXPECT_EQ (height, 11);
}

TEST (PopupMenuSizes, ItemsAre25HighAndFitTheirTextWithRoomForIconAndArrow)
{
    BelroLookAndFeel lookAndFeel;
    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize ("Punchy Kick", false, 0, width, height);
    EXPECT_EQ (height, 25);
    // The cast cuts off the fraction of the text width before 64 is added; rounding up instead
    // could differ by 1.
    EXPECT_EQ (width, (int) lookAndFeel.getPopupMenuFont().getStringWidthFloat ("Punchy Kick") + 64);
    EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), 8);
}

TEST (PopupMenuItem, ASeparatorIsAOneUnitLineInsetTwelveUnits)
{
    BelroLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 200, 12, true);
    {
        juce::Graphics g (image);
        // The flags after the area are separator, active, highlighted, ticked and submenu. The
        // empty and null arguments are the text, shortcut, icon and text colour.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 12 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }

    // 0xBF is 191 of 255, so the line is expected at about 75% opacity.
    const auto line = palette::outline.withAlpha ((juce::uint8) 0xBF);
    EXPECT_TRUE (test::pixelIsNear (image, 12, 6, line, 2));
    EXPECT_TRUE (test::pixelIsNear (image, 187, 6, line, 2));
    // An inset of 12 in a width of 200 covers x 12 to 187, so pixels 11 and 188 and the rows 5 and
    // 7 must stay fully transparent.
    EXPECT_EQ (image.getPixelAt (11, 6).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (188, 6).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 7).getAlpha(), 0);
}

TEST (PopupMenuItem, ATickedItemShowsTheCheckAndItsTextInTheAccentColour)
{
    BelroLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 200, 25, true);
    {
        juce::Graphics g (image);
        // Of the five flags only active and ticked are set, so the accent colour cannot come from
        // a highlight.
        lookAndFeel.drawPopupMenuItem (
            g, { 0, 0, 200, 25 }, false, true, false, true, false, "IIIIIIII", {}, nullptr, nullptr);
    }

    auto countAccent = [&] (int x0, int x1)
    {
        int count = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 25; ++y)
            {
                // Over a transparent image the glyph edges keep their colour and lose only alpha.
                const auto pixel = image.getPixelAt (x, y);
                // Pixels with an alpha of 40 or less are left out, because premultiplied storage
                // keeps too few levels to recover their colour.
                count += pixel.getAlpha() > 40 && test::isNear (pixel.withAlpha ((juce::uint8) 255), palette::accent, 8) ? 1 : 0;
            }
        return count;
    };

    // The check sits in the 17-unit icon column at x 12..29, the text from x 36 on.
    EXPECT_GT (countAccent (12, 29), 10);
    // More than 10 matching pixels is enough, so the exact glyph shapes of the installed font do
    // not matter.
    EXPECT_GT (countAccent (36, 120), 10);
}
