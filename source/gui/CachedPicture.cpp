#include "CachedPicture.h"

namespace belro
{
CachedPicture::CachedPicture (juce::Component& ownerToUse) : owner (ownerToUse)
{
}

void CachedPicture::install (juce::Component& component)
{
    component.setCachedComponentImage (new CachedPicture (component));
}

void CachedPicture::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    // Rounded up, so the picture is never coarser than the screen.
    const auto pixels = (bounds.toFloat() * scale).getSmallestIntegerContainer();

    if (image.isNull() || image.getBounds() != pixels.withZeroOrigin() || scale != pictureScale)
    {
        // Transparent around the edges: the rounded-up part beyond the component stays clear.
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, pixels.getWidth()), juce::jmax (1, pixels.getHeight()), true);
        validArea.clear();
        pictureScale = scale;
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics picture (image);
        picture.addTransform (juce::AffineTransform::scale (pictureScale));

        for (const auto& valid : validArea)
            picture.excludeClipRegion (valid);

        picture.setColour (juce::Colours::transparentBlack);
        picture.getInternalContext().fillRect (bounds, true);
        owner.paintEntireComponent (picture, true);
        validArea = bounds;
    }

    // One picture pixel per screen pixel, placed at the nearest pixel: a copy, not a filter.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pictureScale), false);
}

bool CachedPicture::invalidateAll()
{
    validArea.clear();
    return true;
}

bool CachedPicture::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void CachedPicture::releaseResources()
{
    image = {};
}
} // namespace belro
