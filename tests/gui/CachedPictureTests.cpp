#include "GuiTestSupport.h"
#include "gui/CachedPicture.h"

using namespace belro;

namespace
{
/** A small picture with anti-aliased edges and text, which counts its paints. */
struct Sample : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.setColour (juce::Colours::orange);
        g.fillEllipse (getLocalBounds().toFloat().reduced (3.5f));
        g.setColour (juce::Colours::white);
        g.drawText ("Ab", getLocalBounds(), juce::Justification::centred);
    }

    int paints = 0;
};

struct Scene
{
    juce::Component parent;
    Sample sample;

    explicit Scene (bool cached)
    {
        parent.setBounds (0, 0, 120, 90);
        sample.setBounds (37, 21, 43, 31);
        parent.addAndMakeVisible (sample);
        if (cached)
            CachedPicture::install (sample);
    }
};

/** The mean difference of all channels over the pictures, in levels of 0 … 255. */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                sum += std::abs (d);
        }
    return sum / (4.0 * a.getWidth() * a.getHeight());
}
} // namespace

TEST (CachedPicture, aCachedComponentPaintsOnceUntilItRepaints)
{
    Scene scene (true);
    test::render (scene.parent);
    test::render (scene.parent);
    EXPECT_EQ (scene.sample.paints, 1);

    scene.sample.repaint();
    test::render (scene.parent);
    EXPECT_EQ (scene.sample.paints, 2);
}

TEST (CachedPicture, showsWhatDirectPaintingShowsAtEachScale)
{
    for (const auto scale : { 1.0f, 0.85f, 1.25f })
    {
        Scene cached (true), direct (false);
        const auto withCache = test::render (cached.parent, scale);
        const auto withoutCache = test::render (direct.parent, scale);
        ASSERT_EQ (withCache.getBounds(), withoutCache.getBounds());

        // At a fractional position the picture lands on the nearest pixel, so edges differ a
        // little; a blank or mis-scaled picture would differ by far more.
        const auto difference = meanDifference (withCache, withoutCache);
        if (scale == 1.0f)
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_LT (difference, 2.0) << scale;
        EXPECT_EQ (cached.sample.paints, 1) << scale;
    }
}
