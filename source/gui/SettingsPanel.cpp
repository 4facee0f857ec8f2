#include "SettingsPanel.h"

#include "Drawing.h"
#include "Fonts.h"
#include "Palette.h"

#include <vector>

namespace belro
{
namespace
{
    // These macros have to be defined before this point; without one of them the file doesn't
    // compile.
    constexpr auto developerName = BELRO_DEVELOPER_NAME;
    constexpr auto profileUrl = BELRO_PROFILE_URL;
    constexpr auto sponsorUrl = BELRO_SPONSOR_URL;

    // The card keeps this size whatever the component's size is. The split gives 343.2 to the
    // settings and leaves 316.8 for the credits.
    constexpr float cardWidth = 660.0f, cardHeight = 408.0f;
    // The settings take the left 52 % of the card.
    constexpr float leftWidth = cardWidth * 0.52f;

    // Gives the vertical centre of a row, not its top, so callers subtract half their own height:
    // 13 for a 26 px button, 7 for a 14 px label. Row 0 lies 86 px below the card's top edge and
    // row 3 at 86 + 3 × 46 = 224.
    float rowY (juce::Rectangle<float> card, int row) { return card.getY() + 86.0f + 46.0f * (float) row; }

    void drawText (juce::Graphics& g,
                   const juce::String& text,
                   juce::Font font,
                   juce::Colour colour,
                   float tracking,
                   juce::Rectangle<float> area,
                   juce::Justification justification)
    {
        g.setFont (font);
        g.setColour (colour);
        drawSpacedText (g, text, area, tracking, justification);
    }

    // Paints back to front in a 21 × 15 field whose centre is (fx, fy). The rhombus reaches 8.82
    // sideways and 6 up and down, which leaves margins of 1.68 and 1.5 inside the field.
    void drawFlag (juce::Graphics& g, float left, float top)
    {
        const auto fx = left + 10.5f;
        const auto fy = top + 7.5f;

        g.setColour (juce::Colour (0xFF009B3A));
        g.fillRoundedRectangle (left, top, 21.0f, 15.0f, 1.5f);

        juce::Path rhombus;
        rhombus.addQuadrilateral (fx, fy - 6.0f, fx + 8.82f, fy, fx, fy + 6.0f, fx - 8.82f, fy);
        g.setColour (juce::Colour (0xFFFEDF00));
        g.fillPath (rhombus);

        g.setColour (juce::Colour (0xFF002776));
        g.fillEllipse (fx - 3.6f, fy - 3.6f, 7.2f, 7.2f);

        juce::Path band;
        band.startNewSubPath (fx - 3.42f, fy + 1.512f);
        band.quadraticTo (fx, fy - 1.26f, fx + 3.42f, fy - 0.9f);
        g.setColour (palette::white.withAlpha (0.92f));
        g.strokePath (band, juce::PathStrokeType (1.08f));

        // The half-pixel inset keeps the 1 px stroke inside the 21 × 15 field instead of
        // straddling its edge.
        g.setColour (palette::black.withAlpha (0.35f));
        g.drawRoundedRectangle (left + 0.5f, top + 0.5f, 20.0f, 14.0f, 1.5f, 1.0f);
    }
} // namespace

SizeButton::SizeButton (float glyphScaleToUse, const juce::String& description)
    : LeftButtonOnly (description),
      glyphScale (glyphScaleToUse)
{
    setTooltip (description);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseClickGrabsKeyboardFocus (false);
}

void SizeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Leaves a one-pixel margin on every side; the clamp keeps the size from going negative when
    // the bounds are under 2 px.
    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);

    if (selected)
    {
        // Reaches one pixel beyond the bounds on each side and must come before the panel, which
        // covers all of it but the rim.
        g.setColour (palette::accentGlow.withMultipliedAlpha (0.55f));
        g.fillRoundedRectangle (-1.0f, -1.0f, w + 4.0f, h + 4.0f, 6.0f);
    }

    drawRaisedPanel (g, { 1.0f, 1.0f, w, h }, 4.0f, shouldDrawButtonAsDown || selected ? palette::inset : palette::panel);

    // Selection outranks hovering, so the current size keeps its colour under the mouse.
    g.setColour (selected                        ? palette::accentLight
                 : shouldDrawButtonAsHighlighted ? palette::text
                                                 : palette::textDim);
    // The scale is a share of the inner square: in a 26 px button w is 24, so 0.42 gives a glyph
    // about 10 px wide and 0.82 one about 20 px. The added 1 px makes up for the margin and puts
    // the glyph on the button's true centre.
    g.fillRoundedRectangle (juce::Rectangle<float> (w * glyphScale, h * glyphScale).withCentre ({ w * 0.5f + 1.0f, h * 0.5f + 1.0f }), 1.5f);

    if (selected)
    {
        g.setColour (palette::accent);
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.2f);
    }
}

LinkButton::LinkButton (const juce::String& textToShow, const juce::String& urlToOpen, icons::Id iconToUse)
    : LeftButtonOnly (textToShow),
      text (textToShow),
      url (urlToOpen),
      icon (iconToUse)
{
    setTooltip (url);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseClickGrabsKeyboardFocus (false);
    onClick = [this]
    { juce::URL (url).launchInDefaultBrowser(); };
}

void LinkButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto font = makeFont (11.0f, true);
    g.setFont (font);

    // Icon, gap and text are centred as one block, and the 20 px are 13 for the icon plus 7 for
    // the gap. With a 100 px text in a 300 px button the total is 120, the icon starts at 90 and
    // the text at 110. A block wider than the button overhangs equally on both sides.
    const auto tw = getSpacedTextWidth (font, text, 1.0f);
    const auto total = tw + 20.0f;
    const auto iconW = juce::jmin (total, 13.0f);
    const auto left = (w - total) * 0.5f;
    const auto colour = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? palette::accentLight : palette::accent;

    drawIcon (g, icon, { left + (iconW - 13.0f) * 0.5f, (h - 13.0f) * 0.5f, 13.0f, 13.0f }, colour);

    const auto gap = juce::jmin (total - iconW, 7.0f);
    const auto textX = left + iconW + gap;
    g.setColour (colour);
    drawSpacedText (g, text, { textX, 0.0f, total - iconW - gap, h }, 1.0f, juce::Justification::left);

    // The underline spans the measured text only, not the icon, so it needs the same font and
    // tracking as the text above.
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (palette::accentLight.withAlpha (0.6f));
        g.fillRect (textX, h - 2.0f, tw, 1.0f);
    }
}

SponsorButton::SponsorButton()
    : LeftButtonOnly ("Sponsor"),
      url (sponsorUrl)
{
    setTooltip (url);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseClickGrabsKeyboardFocus (false);
    onClick = [this]
    { juce::URL (url).launchInDefaultBrowser(); };
}

void SponsorButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A copy of its own, so the card's heart never depends on how the icon set is drawn elsewhere.
    static const juce::Path heart = icons::getPath (icons::heart);

    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    const auto lit = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;

    if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
    {
        g.setColour (heartColour.withAlpha ((juce::uint8) 0x38));
        g.fillRoundedRectangle (-1.0f, -1.0f, w + 4.0f, h + 4.0f, 8.0f);
    }

    drawRaisedPanel (g, { 1.0f, 1.0f, w, h }, 6.0f, shouldDrawButtonAsDown ? palette::inset : palette::panel);

    g.setColour (heartColour.withAlpha ((juce::uint8) (shouldDrawButtonAsHighlighted ? 0x8C : 0x59)));
    g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f, 1.0f);

    const auto room = juce::jmax (w - 26.0f, 0.0f);
    const auto heartW = juce::jmin (room, 20.0f);
    const auto gap = juce::jmin (room - heartW, 11.0f);
    const auto textW = room - heartW - gap;
    const auto textX = heartW + 14.0f + gap;
    const auto free = juce::jmax (h - 18.0f, 0.0f);

    if (! heart.isEmpty())
    {
        const juce::Rectangle<float> heartArea { 14.0f + (heartW - 18.0f) * 0.5f, 10.0f + (free - 18.0f) * 0.5f, 18.0f, 18.0f };
        g.setColour (lit ? heartColour.brighter (0.3f) : heartColour);
        g.fillPath (heart, heart.getTransformToScaleToFit (heartArea, true, juce::Justification::centred));
    }

    const auto th = juce::jmin (free, 14.0f);
    g.setFont (makeFont (11.0f, true));
    g.setColour (lit ? palette::textBright : palette::text);
    drawSpacedText (g, "SPONSOR THIS PLUGIN", { textX, 10.0f, textW, th }, 1.4f, juce::Justification::left);

    // Wrapped at its full size into the room under the title; fitting it into fewer lines would
    // shrink it below legibility at the small interface size.
    juce::AttributedString sentence;
    sentence.append ("Belro is free and stays free. A little help keeps the next one coming.", makeFont (10.5f, false), palette::textDim);
    sentence.setWordWrap (juce::AttributedString::byWord);
    sentence.setJustification (juce::Justification::topLeft);
    const juce::Rectangle<float> area (textX, th + 10.0f, textW, juce::jmax (h - th - 12.0f, 0.0f));
    juce::TextLayout layout;
    layout.createLayout (sentence, area.getWidth());
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    layout.draw (g, area);
}

SettingsPanel::SettingsPanel()
    : authorLink (juce::String (developerName).toUpperCase(), profileUrl, icons::profile)
{
    for (auto* button : std::initializer_list<juce::Component*> { &closeButton,
                                                                  &openFolderButton,
                                                                  &rescanButton,
                                                                  &resetButton,
                                                                  &smallButton,
                                                                  &mediumButton,
                                                                  &largeButton,
                                                                  &authorLink,
                                                                  &sponsorButton })
        addAndMakeVisible (button);

    auto call = [] (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    };

    closeButton.onClick = [this, call]
    { call (onClose); };
    openFolderButton.onClick = [this, call]
    { call (onOpenPresetFolder); };
    rescanButton.onClick = [this, call]
    { call (onRescanPresets); };
    resetButton.onClick = [this, call]
    { call (onResetParameters); };

    int size = 0;
    for (auto* button : { &smallButton, &mediumButton, &largeButton })
    {
        button->onClick = [this, size]
        {
            setCurrentSize (size);

            if (onSizeChosen)
                onSizeChosen (size);
        };
        ++size;
    }

    setCurrentSize (currentSize);
}

SettingsPanel::~SettingsPanel()
{
    // Ends a fade still running when the panel is destroyed, before its members go.
    stopTimer();
}

// The clamp guarantees that exactly one button ends up selected: 5 marks the large one, −3 the
// small one. onSizeChosen isn't called here, so the owner can report a size without getting it
// back as a choice.
void SettingsPanel::setCurrentSize (int size)
{
    currentSize = juce::jlimit (0, 2, size);
    int index = 0;

    for (auto* button : { &smallButton, &mediumButton, &largeButton })
    {
        button->selected = index++ == currentSize;
        button->repaint();
    }
}

juce::String SettingsPanel::getVersionText()
{
    return juce::String ("v") + JucePlugin_VersionString;
}

juce::StringArray SettingsPanel::getFormats()
{
    return juce::StringArray::fromTokens (BELRO_FORMATS, false);
}

// Centres the card, so in a 900 × 600 panel it starts at (120, 96). In a panel smaller than the
// card the origin turns negative and the card is cut off evenly on both sides.
juce::Rectangle<float> SettingsPanel::getCard() const
{
    return { ((float) getWidth() - cardWidth) * 0.5f, ((float) getHeight() - cardHeight) * 0.5f, cardWidth, cardHeight };
}

void SettingsPanel::resized()
{
    const auto card = getCard();
    const auto rightX = card.getX() + leftWidth;
    const auto rightW = juce::jmax (card.getRight() - rightX, 0.0f);
    const auto rowRight = rightX - 26.0f;
    auto place = [] (juce::Component& c, float x, float y, float w, float h)
    { c.setBounds (juce::Rectangle<float> (x, y, w, h).toNearestInt()); };

    place (closeButton, card.getRight() - 40.0f, card.getY() + 14.0f, 26.0f, 26.0f);

    // The size buttons are placed from the right edge inwards in steps of 33 px: 26 for the button
    // and 7 between neighbours.
    const auto sizeY = rowY (card, 0) - 13.0f;
    place (largeButton, rowRight - 26.0f, sizeY, 26.0f, 26.0f);
    place (mediumButton, rowRight - 59.0f, sizeY, 26.0f, 26.0f);
    place (smallButton, rowRight - 92.0f, sizeY, 26.0f, 26.0f);

    // Rows 1 to 3 must follow the order of the labels in paint(), since nothing else ties a button
    // to its caption.
    int row = 1;
    for (auto* button : { &openFolderButton, &rescanButton, &resetButton })
        place (*button, rowRight - 28.0f, rowY (card, row++) - 13.0f, 28.0f, 26.0f);

    // These offsets fall into gaps that paint() leaves between the credit lines, the badge and the
    // format pills, so moving one side means moving the other.
    place (authorLink, rightX, card.getY() + 154.0f, rightW, 18.0f);
    place (sponsorButton, rightX + 26.0f, card.getY() + 232.0f, rightW - 52.0f, 52.0f);
}

void SettingsPanel::paint (juce::Graphics& g)
{
    const auto card = getCard();
    const auto cardX = card.getX();
    const auto cardY = card.getY();
    const auto rightX = cardX + leftWidth;
    const auto rightW = juce::jmax (card.getRight() - rightX, 0.0f);

    g.fillAll (palette::background.withAlpha (0.8f));

    for (int n = 14; n >= 1; --n)
    {
        const auto spread = (float) n;
        g.setColour (palette::black.withAlpha ((1.0f - spread / 14.0f) * 0.16f));
        g.drawRoundedRectangle (cardX - spread, cardY - spread + 1.5f, cardWidth + 2.0f * spread, cardHeight + 2.0f * spread, spread + 12.0f, 1.6f);
    }

    drawRaisedPanel (g, card, 12.0f, palette::panel.brighter (0.06f));

    juce::ColourGradient divider (juce::Colours::transparentBlack, rightX, cardY + 46.0f, juce::Colours::transparentBlack, rightX, cardY + 382.0f, false);
    divider.addColour (0.5, palette::outline);
    g.setGradientFill (divider);
    g.fillRect (rightX, cardY + 46.0f, 1.0f, 336.0f);

    const auto heading = getHeadingFont (12.5f);
    drawText (g, "SETTINGS", heading, palette::textBright, 2.4f, { cardX, cardY + 26.0f, leftWidth, 20.0f }, juce::Justification::centred);
    drawText (g, "BELRO", heading, palette::accent, 2.4f, { rightX, cardY + 26.0f, rightW, 20.0f }, juce::Justification::centred);

    int row = 0;
    for (auto* label : { "INTERFACE SIZE", "SHOW PRESET FOLDER", "RESCAN PRESET FOLDER", "RESTORE DEFAULTS", "BELRO VERSION", "LATENCY" })
        drawText (g, label, makeFont (10.5f, true), palette::text, 1.1f, { cardX + 26.0f, rowY (card, row++) - 7.0f, 240.0f, 14.0f }, juce::Justification::left);

    g.setFont (makeFont (11.5f, true));
    g.setColour (palette::accent);
    row = 4;
    for (const auto& value : { getVersionText(), latencyText })
        g.drawText (value, juce::Rectangle<float> (cardX + leftWidth - 152.0f, rowY (card, row++) - 8.0f, 126.0f, 16.0f), juce::Justification::centredRight, true);

    const auto credit = [&] (const char* text, float size, juce::Colour colour, float tracking, float y, float height)
    { drawText (g, text, makeFont (size, true), colour, tracking, { rightX, cardY + y, rightW, height }, juce::Justification::centred); };
    credit ("PRODUCTION", 12.5f, palette::textBright, 1.6f, 78.0f, 16.0f);
    credit ("OSTREL WORKS", 11.0f, palette::accent, 1.0f, 97.0f, 15.0f);
    credit ("PLUGIN DEVELOPER", 12.5f, palette::textBright, 1.6f, 136.0f, 16.0f);

    const auto badgeFont = makeFont (10.0f, true);
    const juce::String badge ("BRAZILIAN FREE PLUGIN");
    const auto badgeTextWidth = getSpacedTextWidth (badgeFont, badge, 1.5f);
    const auto badgeLeft = rightX + (rightW - (badgeTextWidth + 30.0f)) * 0.5f;
    drawFlag (g, badgeLeft, cardY + 197.5f);
    drawText (g, badge, badgeFont, palette::text, 1.5f, { badgeLeft + 30.0f, cardY + 196.0f, badgeTextWidth, 18.0f }, juce::Justification::left);

    const auto pillFont = makeFont (10.5f, true);
    const auto formats = getFormats();
    std::vector<float> pillWidths;
    auto pillsWidth = -8.0f;
    for (const auto& format : formats)
        pillsWidth += pillWidths.emplace_back (getSpacedTextWidth (pillFont, format, 1.6f) + 22.0f) + 8.0f;

    auto pillX = rightX + (rightW - pillsWidth) * 0.5f;
    for (int i = 0; i < formats.size(); ++i)
    {
        const juce::Rectangle<float> pill { pillX, cardY + 342.0f, pillWidths[(size_t) i], 20.0f };
        drawInsetPanel (g, pill, 10.0f, palette::inset);
        drawText (g, formats[i], pillFont, formats[i] == runningFormat ? palette::accent : palette::textDim, 1.6f, pill, juce::Justification::centred);
        pillX += pill.getWidth() + 8.0f;
    }

    const auto footerFont = makeFont (9.5f, true);
    drawText (g, "MADE BY OSTREL WORKS", footerFont, palette::textDim.withAlpha ((juce::uint8) 0xCC), 1.4f, { rightX, cardY + 368.0f, rightW, 14.0f }, juce::Justification::centred);
    drawText (g, "MULTIBAND TRANSIENT SHAPER", footerFont, palette::textDim.withAlpha ((juce::uint8) 0xB2), 1.2f, { cardX + 26.0f, cardY + 368.0f, 300.0f, 14.0f }, juce::Justification::left);
}

// The buttons take their own presses, so what arrives here is a press on the backdrop or on
// painted parts of the card, and only the backdrop closes the panel.
void SettingsPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto card = getCard();
    const auto p = e.position;
    const auto onCard = p.x >= card.getX() && p.x < card.getRight() && p.y >= card.getY() && p.y < card.getBottom();

    if (! onCard && onClose)
        onClose();
}

bool SettingsPanel::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return ClickFocus::enterControls (*this, key);

    if (onClose)
        onClose();

    return true;
}

std::unique_ptr<juce::ComponentTraverser> SettingsPanel::createKeyboardFocusTraverser()
{
    return ClickFocus::createTraverser();
}

void SettingsPanel::visibilityChanged()
{
    if (isVisible())
    {
        // Alpha drops to zero before the first tick, otherwise the panel would flash at its
        // previous opacity.
        fadeAlpha = 0.0f;
        setAlpha (0.0f);
        startTimer (16);
    }
    else
    {
        stopTimer();
    }
}

void SettingsPanel::timerCallback()
{
    // Seven steps reach 0.91 and the eighth is cut to exactly 1, so the fade takes about 8 × 16 =
    // 128 ms.
    fadeAlpha = juce::jmin (fadeAlpha + 0.13f, 1.0f);
    setAlpha (fadeAlpha);

    if (fadeAlpha >= 1.0f)
        stopTimer();
}
} // namespace belro
