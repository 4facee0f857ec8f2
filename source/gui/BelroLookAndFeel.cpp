/*
 * Paints buttons, alert boxes, popup menus and sliders in place of JUCE's stock drawing. The
 * constructor fills the colour table that widgets query by id, while the drawing methods mostly
 * take their colours straight from the palette. JUCE calls the methods during layout and painting,
 * and they keep no state between calls, so a picture follows from the arguments and the widget
 * alone. For menus the size methods and the drawing methods must agree on the font and the
 * margins, because JUCE lays out a menu with the former and paints it with the latter. Shapes are
 * painted back to front, with glow or shadow first and the bright details last.
 */
#include "BelroLookAndFeel.h"

#include "Drawing.h"
#include "Fonts.h"
#include "Icons.h"
#include "Palette.h"

namespace belro
{
namespace
{
    // The cosine is subtracted because y grows downwards on screen. With centre (30, 30) and
    // radius 10, angle 0 gives (30, 20), and a quarter turn gives (40, 30).
    juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
    {
        // Angles run clockwise from 12 o'clock, as JUCE's rotary sliders use them.
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    // The final true starts a new sub-path at the arc's first point, so no line is drawn to it
    // from elsewhere. The angles follow the same convention as pointOnCircle, so ticks, arcs and
    // pointer line up.
    juce::Path makeArc (float cx, float cy, float radius, float from, float to)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        return arc;
    }

    // The rounded ends reach half the thickness beyond the arc's own angles, so a 3 px stroke
    // extends 1.5 px past each end.
    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
} // namespace

// Widgets that look up a colour id and have no override of their own get these values. The button
// and menu painting below reads the palette directly, so changing a button or menu id here does
// not recolour what those methods draw.
BelroLookAndFeel::BelroLookAndFeel()
{
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::TextButton::buttonColourId, palette::panel);
    setColour (juce::TextButton::textColourOffId, palette::textDim);
    setColour (juce::TextButton::textColourOnId, palette::accent);
    setColour (juce::ComboBox::backgroundColourId, palette::inset);
    setColour (juce::ComboBox::textColourId, palette::accent);
    setColour (juce::ComboBox::outlineColourId, palette::outline);
    setColour (juce::PopupMenu::backgroundColourId, palette::panel);
    setColour (juce::PopupMenu::textColourId, palette::textBright);
    setColour (juce::PopupMenu::headerTextColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::accentDark);
    setColour (juce::AlertWindow::backgroundColourId, palette::panel);
    setColour (juce::AlertWindow::textColourId, palette::textBright);
    setColour (juce::AlertWindow::outlineColourId, palette::outline);
    setColour (juce::TextEditor::backgroundColourId, palette::inset);
    setColour (juce::TextEditor::textColourId, palette::textBright);
    setColour (juce::TextEditor::highlightColourId, palette::accentDark);
    setColour (juce::TextEditor::outlineColourId, palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::accent);
    setColour (juce::CaretComponent::caretColourId, palette::accent);
}

// The colour argument is left unnamed and unused: hover and press alone choose the look. A pressed
// button takes the inset colour and drops the glow, even though the pointer is still over it.
void BelroLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                             juce::Button& button,
                                             const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
{
    // One pixel is kept free on each side for the hover glow. An 80 px wide button gets a panel
    // from 1 to 79. The clamp keeps the size from going negative when the button is narrower or
    // lower than 2 px.
    const auto w = (float) juce::jmax (button.getWidth() - 2, 0);
    const auto h = (float) juce::jmax (button.getHeight() - 2, 0);

    // The glow has to come before the panel, which then covers its middle and leaves a rim. On an
    // 80 px button it runs from -0.5 to 80.5, which is 1.5 px beyond the panel on both sides.
    if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
    {
        g.setColour (palette::accentGlow.withMultipliedAlpha (0.3f));
        g.fillRoundedRectangle (-0.5f, -0.5f, w + 3.0f, h + 3.0f, 6.5f);
    }

    drawRaisedPanel (g, { 1.0f, 1.0f, w, h }, 5.0f, shouldDrawButtonAsDown ? palette::inset : palette::panel);
}

// Hover and press share one bright colour, and the toggle state has no influence. The last
// argument of drawText turns the ellipsis off, so a label that is too long is not shortened with
// dots.
void BelroLookAndFeel::drawButtonText (juce::Graphics& g,
                                       juce::TextButton& button,
                                       bool shouldDrawButtonAsHighlighted,
                                       bool shouldDrawButtonAsDown)
{
    g.setFont (makeFont (12.0f, true));
    g.setColour (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? palette::accentLight : palette::text);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

// The flat fill comes first because the panel has rounded corners, and the background has to show
// outside them. The message is drawn last, into the area that JUCE reserved for it.
void BelroLookAndFeel::drawAlertBox (juce::Graphics& g,
                                     juce::AlertWindow& alert,
                                     const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& textLayout)
{
    g.fillAll (palette::background);
    // The half-pixel offset together with the size reduced by one centres the panel in the window:
    // at 400 px wide it runs from 0.5 to 399.5.
    drawRaisedPanel (g,
                     { 0.5f,
                       0.5f,
                       (float) juce::jmax (alert.getWidth() - 1, 0),
                       (float) juce::jmax (alert.getHeight() - 1, 0) },
                     8.0f,
                     palette::panel.brighter (0.05f));
    textLayout.draw (g, textArea.toFloat());
}

// The gradient runs straight down over the menu's full height, so a taller menu has a slower fade
// rather than a repeated one. The outline goes on last so that the fill does not cover it.
void BelroLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setGradientFill (juce::ColourGradient (palette::panel.interpolatedWith (palette::panelLight, 0.28f),
                                             0.0f,
                                             0.0f,
                                             palette::panel.darker (0.45f),
                                             0.0f,
                                             (float) height,
                                             false));
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colour (0x18FFFFFF));
    g.fillRect (0, 0, width, 1);

    g.setColour (palette::outline);
    g.drawRect (0, 0, width, height, 1);
}

// Divides the row from left to right into an icon column, a gap and the text, then takes room for
// an arrow or a shortcut off the right end of the text. The text is drawn last because its width
// is known only after that.
void BelroLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                          const juce::Rectangle<int>& area,
                                          bool isSeparator,
                                          bool isActive,
                                          bool isHighlighted,
                                          bool isTicked,
                                          bool hasSubMenu,
                                          const juce::String& text,
                                          const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon,
                                          const juce::Colour* textColour)
{
    const auto a = area.toFloat();

    // A separator ignores the remaining arguments and returns early, so it gets neither highlight
    // nor text. Its line is inset by 12 px at both ends and starts at half the row's height.
    if (isSeparator)
    {
        g.setColour (palette::outline.withAlpha ((juce::uint8) 0xBF));
        g.fillRect (a.getX() + 12.0f, a.getY() + a.getHeight() * 0.5f, juce::jmax (a.getWidth() - 24.0f, 0.0f), 1.0f);
        return;
    }

    // The row's box is inset by 5 px at the sides and 1 px at top and bottom, so the highlights of
    // neighbouring rows do not touch. The clamps keep a tiny row from giving negative sizes.
    const juce::Rectangle<float> r (a.getX() + 5.0f,
                                    a.getY() + 1.0f,
                                    juce::jmax (a.getWidth() - 10.0f, 0.0f),
                                    juce::jmax (a.getHeight() - 2.0f, 0.0f));

    // An inactive item stays unlit under the pointer, which shows that it cannot be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (0x2635D2E6));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colour (0x6B35D2E6));
        // Moving the outline in by half a pixel puts its 1 px stroke inside the filled box instead
        // of straddling the box's edge.
        g.drawRoundedRectangle (r.getX() + 0.5f,
                                r.getY() + 0.5f,
                                juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                juce::jmax (r.getHeight() - 1.0f, 0.0f),
                                4.0f,
                                1.0f);
    }

    juce::Colour colour;

    // The item's own colour comes first, so it also replaces the dimmed look of an inactive item
    // and the brighter look of a highlighted one.
    if (textColour != nullptr)
        colour = *textColour;
    else if (isActive)
        colour = isHighlighted ? palette::textBright : palette::text;
    else
        colour = palette::textDim.withAlpha ((juce::uint8) 0x73);

    // These widths are cut from one another with minimums, so they add up to the inner width and
    // do not go negative in a narrow row. A row 200 px wide at x = 0 gives x0 = 12, inner = 176,
    // an icon column of 17, a gap of 7, text from 36 and 152 px remaining.
    const auto x0 = r.getX() + 7.0f;
    const auto inner = juce::jmax (r.getWidth() - 14.0f, 0.0f);
    const auto iconWidth = juce::jmin (inner, 17.0f);
    const auto gap = juce::jmin (inner - iconWidth, 7.0f);
    const auto textX = x0 + iconWidth + gap;
    auto remaining = inner - iconWidth - gap;
    const auto height = juce::jmax (r.getHeight(), 0.0f);

    // The tick uses the same column as the icon, so a ticked item does not show its icon. The
    // column is kept even when both are absent, which lines up the texts of the whole menu.
    if (isTicked)
        drawIcon (g,
                  icons::check,
                  { x0 + (iconWidth - 12.0f) * 0.5f, r.getY() + (height - 12.0f) * 0.5f, 12.0f, 12.0f },
                  palette::accent);
    else if (icon != nullptr)
        icon->drawWithin (g,
                          { x0 + (iconWidth - 13.0f) * 0.5f, r.getY() + (height - 13.0f) * 0.5f, 13.0f, 13.0f },
                          juce::RectanglePlacement::centred,
                          1.0f);

    // The arrow wins over a shortcut: an item with a submenu does not show its shortcut text. With
    // 152 px remaining, the arrow takes 14 and leaves 138 for the text.
    if (hasSubMenu)
    {
        const auto arrow = juce::jmin (remaining, 14.0f);
        drawIcon (g,
                  icons::caretRight,
                  { (arrow - 8.0f) * 0.5f + (textX + remaining - arrow), r.getY() + (height - 8.0f) * 0.5f, 8.0f, 8.0f },
                  colour);
        remaining -= arrow;
    }
    else if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut gets at most 56 px at the right end, and subtracting that from the
        // remaining width keeps the item's text from running underneath it.
        const auto shortcutWidth = juce::jmin (remaining, 56.0f);
        g.setFont (makeFont (11.0f, false));
        g.setColour (palette::textDim);
        g.drawText (shortcutKeyText,
                    juce::Rectangle<float> (textX + remaining - shortcutWidth, r.getY(), shortcutWidth, height),
                    juce::Justification::centredRight,
                    true);
        remaining -= shortcutWidth;
    }

    g.setFont (getPopupMenuFont());
    // The tick's accent replaces the colour chosen above for the text alone; the submenu arrow has
    // already been drawn in the chosen colour.
    g.setColour (isTicked ? palette::accent : colour);
    g.drawText (text, juce::Rectangle<float> (textX, r.getY(), remaining, height), juce::Justification::centredLeft, true);
}

// The heading is upper-cased here, so callers can pass the name in normal case. Its box ends 3 px
// above the bottom of the row to leave room for the rule.
void BelroLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g,
                                                   const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    const auto a = area.toFloat();

    g.setFont (makeFont (9.5f, true));
    g.setColour (palette::accent);
    drawSpacedText (g,
                    sectionName.toUpperCase(),
                    { a.getX() + 12.0f,
                      a.getY(),
                      juce::jmax (a.getWidth() - 24.0f, 0.0f),
                      juce::jmax (a.getHeight() - 3.0f, 0.0f) },
                    1.8f,
                    juce::Justification::left);

    // The rule sits on the last pixel of the row: in a heading 24 px high it covers 23 to 24,
    // while the text box ends at 21. The minimum keeps it inside a row lower than 1 px.
    const auto rule = juce::jmin (a.getHeight(), 1.0f);
    g.setColour (palette::outline.withAlpha ((juce::uint8) 0xA6));
    g.fillRect (a.getX() + 12.0f, a.getBottom() - rule, juce::jmax (a.getWidth() - 24.0f, 0.0f), rule);
}

// Used both for measuring and for drawing items. A different font in one of the two places would
// cut texts short or leave the menu too wide.
juce::Font BelroLookAndFeel::getPopupMenuFont()
{
    return makeFont (13.0f, false);
}

// JUCE asks for this size before it lays out the menu. Both results are written on either path,
// since the caller reads them back through the references.
void BelroLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text,
                                                  bool isSeparator,
                                                  int standardMenuItemHeight,
                                                  int& idealWidth,
                                                  int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 60;
        // A separator takes half of a given standard height, for example 11 for 22, and 11 when no
        // standard height was set.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 11;
        return;
    }

    const auto font = getPopupMenuFont();
    // The standard height is not used for normal items. A font height of 13 gives 24.05, rounded
    // up to 25, which equals the minimum; a larger font makes the row grow.
    idealHeight = juce::jmax (25, (int) std::ceil (font.getHeight() * 1.85f));
    // Of the 64 px, 48 are what drawPopupMenuItem spends around the text: 10 for the row inset, 14
    // for the inner margins, 17 for the icon column and 7 for the gap. The other 16 leave room for
    // the 14 px submenu arrow.
    idealWidth = (int) font.getStringWidthFloat (text) + 64;
}

int BelroLookAndFeel::getPopupMenuBorderSize()
{
    return 8;
}

void BelroLookAndFeel::drawPopupMenuColumnSeparatorWithOptions (juce::Graphics& g,
                                                                const juce::Rectangle<int>& bounds,
                                                                const juce::PopupMenu::Options&)
{
    const auto b = bounds.toFloat();
    g.setColour (palette::outline.withAlpha ((juce::uint8) 0xB2));
    // Centred in the gap and stopped 8 px short of both ends. In the 11 px gap set below, the line
    // starts 5 px in, on a whole pixel, so it stays sharp.
    g.fillRect (b.getX() + (b.getWidth() - 1.0f) * 0.5f, b.getY() + 8.0f, 1.0f, b.getHeight() - 16.0f);
}

// An odd width leaves equal room on both sides of the 1 px line: 5 px each.
int BelroLookAndFeel::getPopupMenuColumnSeparatorWidthWithOptions (const juce::PopupMenu::Options&)
{
    return 11;
}

// Here sliderPos is a y coordinate in pixels, not a share of the range, so the fill and the thumb
// use it directly. The track and ticks come first, then the fill, then the thumb over both.
void BelroLookAndFeel::drawLinearSlider (juce::Graphics& g,
                                         int x,
                                         int y,
                                         int width,
                                         int height,
                                         float sliderPos,
                                         float minSliderPos,
                                         float maxSliderPos,
                                         juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // Other styles keep JUCE's own drawing, which is also where the minimum and maximum positions
    // are used.
    if (style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (
            g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto top = (float) y;
    const auto fullHeight = (float) height;
    const auto cx = (float) x + (float) width * 0.5f;
    const auto highlighted = slider.isMouseOver() || slider.isMouseButtonDown();

    drawInsetPanel (g, { cx - 4.5f, top, 9.0f, fullHeight }, 4.5f, palette::inset);

    // Nine ticks divide the track into eighths. Numbers 0, 4 and 8 are the long ones, at the top,
    // the middle and the bottom.
    for (int i = 0; i <= 8; ++i)
    {
        const auto yi = top + (float) i * fullHeight * 0.125f;
        const auto major = i % 4 == 0;
        const auto length = major ? 8.0f : 5.0f;
        g.setColour (major ? palette::outline.brighter (0.35f) : palette::panelMid.brighter (0.2f));
        // Ticks begin 2 px away from the track's edge, so 6 px of a long tick and 3 px of a short
        // one are visible.
        g.drawLine (cx - 4.5f - length, yi, cx - 6.5f, yi, 1.0f);
        g.drawLine (cx + 6.5f, yi, cx + 4.5f + length, yi, 1.0f);
    }

    // A range that straddles zero fills from the middle, so a cut and a boost read alike.
    const auto straddles = slider.getMinimum() < -0.001 && slider.getMaximum() > 0.001;
    const auto origin = straddles ? top + fullHeight * 0.5f : top + fullHeight;
    // The thumb may be above or below the origin, so the two are sorted first. With a track from
    // 10 to 110 that fills from the middle, the origin is 60, and a thumb at 35 gives a bar from
    // 35 to 60.
    const auto spanTop = juce::jmin (sliderPos, origin);
    const auto span = juce::jmax (sliderPos, origin) - spanTop;

    // A thumb resting at the origin gets no bar, because a span of a pixel or less would show as a
    // stray smudge.
    if (span > 1.0f)
    {
        g.setColour (palette::accentGlow);
        g.fillRoundedRectangle (cx - 5.0f, spanTop, 10.0f, span, 5.0f);
        g.setGradientFill (
            juce::ColourGradient (palette::accentLight, cx, spanTop, palette::accent, cx, spanTop + span, false));
        g.fillRoundedRectangle (cx - 2.5f, spanTop, 5.0f, span, 2.5f);
    }

    if (straddles)
    {
        g.setColour (palette::textDim.withAlpha ((juce::uint8) 0xB2));
        g.drawLine (cx - 14.5f, origin, cx + 14.5f, origin, 1.2f);
    }

    // The thumb is 26 px wide, or as wide as a narrower slider, and 14 px high. Starting it 7 px
    // above sliderPos puts its centre on the value.
    const auto tw = juce::jmin (26.0f, (float) width);
    const auto tx = cx - tw * 0.5f;
    const auto ty = sliderPos - 7.0f;

    g.setColour (palette::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (tx, ty + 2.0f, tw, 14.0f, 4.0f);

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xFF5B7683), cx, ty, juce::Colour (0xFF17252D), cx, ty + 14.0f, false));
    g.fillRoundedRectangle (tx, ty, tw, 14.0f, 4.0f);

    g.setColour (palette::white.withAlpha ((juce::uint8) 0x38));
    g.drawLine (tx + 3.0f, ty + 0.7f, tx + tw - 3.0f, ty + 0.7f, 1.2f);

    g.setColour (palette::black.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (tx + 0.5f, ty + 0.5f, juce::jmax (tw - 1.0f, 0.0f), 13.0f, 4.0f, 1.0f);

    // The grip line marks the exact value. On a 26 px thumb it is 17 px long, with 4.5 px free on
    // either side, and the hover glow extends to 3 px from the sides.
    const auto gw = tw - 9.0f;
    g.setColour (highlighted ? palette::accentLight : palette::accent);
    g.fillRoundedRectangle (tx + 4.5f, sliderPos - 1.0f, gw, 2.0f, 1.0f);

    if (highlighted)
    {
        g.setColour (palette::accentGlow);
        g.fillRoundedRectangle (tx + 3.0f, sliderPos - 2.5f, juce::jmax (gw + 3.0f, 0.0f), 5.0f, 2.0f);
    }
}

// Here sliderPos is the share of the travel from 0 to 1, which becomes an angle between the two
// ends. The value arc and the pointer both use that angle, so they cannot disagree.
void BelroLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                         int x,
                                         int y,
                                         int width,
                                         int height,
                                         float sliderPos,
                                         float rotaryStartAngle,
                                         float rotaryEndAngle,
                                         juce::Slider& slider)
{
    // The knob is fitted into the largest centred square with a margin of 1.5 px. An area of 60 by
    // 60 gives R = 28.5, centre (30, 30), an arc radius t of 22.8 and a body radius b of 18.2.
    const auto size = (float) juce::jmin (width, height);
    const auto R = juce::jmax (size - 3.0f, 0.0f) * 0.5f;
    const auto cx = (float) x + ((float) width - size) * 0.5f + 1.5f + R;
    const auto cy = (float) y + ((float) height - size) * 0.5f + 1.5f + R;
    const auto t = 0.8f * R;
    const auto b = t - 4.6f;
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // A disabled knob does not light up, whatever the pointer does.
    const auto highlighted = slider.isEnabled() && slider.isMouseOverOrDragging();

    g.setColour (palette::panelMid.brighter (0.15f));

    // Eleven ticks mark the tenths of the travel, both ends included, in the outer tenth of the
    // radius and so outside the arc.
    for (int i = 0; i <= 10; ++i)
    {
        const auto theta = rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * (float) i / 10.0f;
        g.drawLine ({ pointOnCircle (cx, cy, 0.9f * R, theta), pointOnCircle (cx, cy, R, theta) }, 1.3f);
    }

    const auto track = makeArc (cx, cy, t, rotaryStartAngle, rotaryEndAngle);
    // The wider dark stroke is drawn first and shows as a rim of 0.7 px on both sides of the 3 px
    // track.
    g.setColour (palette::black.withAlpha ((juce::uint8) 0x8C));
    g.strokePath (track, roundStroke (4.4f));
    g.setColour (palette::panelMid.brighter (0.25f));
    g.strokePath (track, roundStroke (3.0f));

    // A bipolar range grows its arc from 12 o'clock.
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    // The range must be balanced around zero as well as straddle it: -12 to 12 starts at the
    // middle, while -24 to 12 starts at the left end. In a lopsided range zero is not halfway, so
    // an arc from the middle would mislead.
    const auto symmetric = minimum < -0.001 && maximum > 0.001 && std::abs (minimum + maximum) < 0.001;
    const auto origin = symmetric ? (rotaryStartAngle + rotaryEndAngle) * 0.5f : rotaryStartAngle;

    // The rounded stroke ends would turn even a nearly empty arc into a visible dot, so nothing is
    // drawn while the value sits at its origin.
    if (std::abs (angle - origin) > 0.004f)
    {
        const auto arc = makeArc (cx, cy, t, juce::jmin (angle, origin), juce::jmax (angle, origin));
        g.setColour (palette::accentGlow.withMultipliedAlpha (highlighted ? 1.0f : 0.7f));
        g.strokePath (arc, roundStroke (7.5f));
        g.setColour (highlighted ? palette::accentLight : palette::accent);
        g.strokePath (arc, roundStroke (3.0f));
    }

    // The shadow is 1.2 px larger in radius than the body and its centre lies 1.6 px lower, so it
    // shows mainly below the knob.
    const auto shadowSize = juce::jmax (2.0f * b + 2.4f, 0.0f);
    g.setColour (palette::black.withAlpha ((juce::uint8) 0x73));
    g.fillEllipse (cx - b - 1.2f, cy - b + 0.4f, shadowSize, shadowSize);

    g.setGradientFill (
        juce::ColourGradient (palette::panelLight.brighter (0.1f), cx, cy - b, palette::inset, cx, cy + b, false));
    g.fillEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b);

    const auto rimSize = juce::jmax (2.0f * b - 1.0f, 0.0f);
    g.setGradientFill (juce::ColourGradient (palette::white.withAlpha ((juce::uint8) 0x29),
                                             cx,
                                             cy - b,
                                             palette::black.withAlpha ((juce::uint8) 0x59),
                                             cx,
                                             cy + b,
                                             false));
    g.drawEllipse (cx - b + 0.5f, cy - b + 0.5f, rimSize, rimSize, 1.2f);

    // The pointer runs from 34% to 86% of the body radius, about 6.2 to 15.7 px for b = 18.2, so
    // it stays on the body and clear of the arc.
    const juce::Line<float> pointer (pointOnCircle (cx, cy, 0.34f * b, angle), pointOnCircle (cx, cy, 0.86f * b, angle));
    g.setColour (palette::accentGlow);
    g.drawLine (pointer, 4.2f);
    g.setColour (highlighted ? palette::white : palette::textBright);
    g.drawLine (pointer, 2.0f);
}
} // namespace belro
