// Every text of the editor at or above the size its design gives at the Medium size, scaled
// with the window: a renderer that notes the height of each glyph it draws.

#include "GuiTestSupport.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/Knobs.h"
#include "gui/SettingsPanel.h"
#include "gui/Switches.h"

using namespace belro;

namespace
{
/** The software renderer, noting the smallest glyph it draws, in pixels. */
class GlyphHeightRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        // The height a glyph's upright axis gets: the font's height under the context's scale and
        // the glyph's own transform (a rotation keeps it, a squeeze would not).
        const auto upright = std::hypot (t.mat01, t.mat11);
        smallest = juce::jmin (smallest, getFont().getHeight() * getPhysicalPixelScaleFactor() * upright);
        ++glyphs;
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    float smallest = std::numeric_limits<float>::max();
    int glyphs = 0;
};

struct Recorded
{
    float smallest;
    int glyphs;
};

/** The smallest glyph, in pixels, of the component and its children painted at the scale. */
Recorded paintRecording (juce::Component& component, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale) + 1, juce::roundToInt ((float) component.getHeight() * scale) + 1, true);
    GlyphHeightRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }
    return { recorder.smallest, recorder.glyphs };
}
} // namespace

class TextSizes : public test::ProcessorFixture
{
protected:
    BelroLookAndFeel lookAndFeel;

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST_F (TextSizes, noTextIsSmallerThanItsMediumSizeScaledToTheWindow)
{
    SettingsPanel panel;
    panel.setBounds (0, 0, 1000, 580);
    panel.latencyText = "240 samples";
    SponsorButton sponsor;
    sponsor.setBounds (0, 0, 265, 52);
    LinkButton author ("OSTREL WORKS", "https://example.org", icons::profile);
    author.setBounds (0, 0, 317, 18);
    LabeledKnob knob (apvts, "mix", "MIX", 1.0f);
    knob.setBounds (0, 0, 120, 100);
    VerticalShaper shaper (apvts, "transBand2", "TRANSIENTS 2", false);
    shaper.setBounds (0, 0, 76, 248);
    ToggleSwitch clipMode (parameter ("clipMode"), "LIMIT", "SOFT CLIP", false);
    clipMode.setBounds (0, 0, 88, 92);
    BypassButton bypass ("BYPASS");
    bypass.setBounds (0, 0, 94, 30);
    RoundToggle mute (apvts, "muteBand1", "M", juce::Colour (0xFFE8C04A));
    mute.setBounds (0, 0, 17, 17);

    struct Case
    {
        const char* name;
        juce::Component& component;
        float smallestAtMedium;
    };

    // The smallest size each one's design gives its texts.
    const Case cases[] {
        { "sponsor sentence", sponsor, 10.5f },
        { "author link", author, 11.0f },
        { "settings card (footer)", panel, 9.5f },
        { "knob caption", knob, 9.5f },
        { "shaper caption", shaper, 9.5f },
        { "switch captions", clipMode, 9.5f },
        { "bypass", bypass, 10.5f },
        { "band toggle letter", mute, 15.0f * 0.62f },
    };

    for (const auto scale : BelroAudioProcessorEditor::interfaceScales)
    {
        for (const auto& c : cases)
        {
            const auto recorded = paintRecording (c.component, scale);
            ASSERT_GT (recorded.glyphs, 0) << c.name;
            EXPECT_GE (recorded.smallest, c.smallestAtMedium * scale - 0.01f) << c.name << " at scale " << scale;
        }
    }
}
