#include "IconButton.h"

#include "Drawing.h"
#include "Palette.h"

namespace belro
{
IconButton::IconButton (icons::Id iconToUse, const juce::String& tooltip, bool drawBackgroundToUse, float iconScaleToUse)
    : LeftButtonOnly (tooltip),
      icon (iconToUse),
      drawBackground (drawBackgroundToUse),
      iconScale (iconScaleToUse)
{
    setTooltip (tooltip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Tab gives it the focus; a click does not, so Space after a click still reaches the host.
    setMouseClickGrabsKeyboardFocus (false);
}

void IconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Takes off one unit per side, so the body starts at 1 and the glow can spread past it. A 26
    // unit button gives w = 24; with a scale of 0.5 the icon is 12 wide and starts at (24 - 12) /
    // 2 + 1 = 7.
    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);

    if (drawBackground)
    {
        if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
        {
            g.setColour (palette::accentGlow.withMultipliedAlpha (0.35f));
            g.fillRoundedRectangle (-0.5f, -0.5f, w + 3.0f, h + 3.0f, 6.5f);
        }

        drawRaisedPanel (g, { 1.0f, 1.0f, w, h }, 5.0f, shouldDrawButtonAsDown ? palette::inset : palette::panel);
    }

    const auto colour = shouldDrawButtonAsDown          ? palette::accentLight
                        : shouldDrawButtonAsHighlighted ? palette::textBright
                                                        : palette::text;
    const auto s = juce::jmin (w, h) * iconScale;
    drawIcon (g, icon, { (w - s) * 0.5f + 1.0f, (h - s) * 0.5f + 1.0f, s, s }, colour);
}
} // namespace belro
