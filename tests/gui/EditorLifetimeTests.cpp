#include "GuiTestSupport.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/Display.h"
#include "gui/Knobs.h"

#include <cmath>

using namespace belro;
using belro::test::makeMouseEvent;

namespace
{
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

/** A press and one move, with no release: the window goes away while the button is held. */
void pressAndDrag (juce::Component& component, juce::Point<float> start)
{
    component.mouseDown (makeMouseEvent (component, start, start, true));
    const auto moved = start + juce::Point<float> (3.0f, -12.0f);
    component.mouseDrag (makeMouseEvent (component, moved, start, true));
}

juce::Component& child (juce::Component& content, const juce::String& id)
{
    auto* found = content.findChildWithID (id);
    if (found == nullptr)
        throw std::logic_error (("no control " + id).toStdString());
    return *found;
}

juce::Slider& knobSlider (juce::Component& content, const char* id)
{
    return dynamic_cast<LabeledKnob&> (child (content, id)).slider;
}

juce::Slider& shaperSlider (juce::Component& content, const char* id)
{
    return dynamic_cast<VerticalShaper&> (child (content, id)).slider;
}

struct HeldDrag
{
    const char* what;
    const char* parameterId;
    bool multiBand;
    /** Where the press lands, and on which component. */
    std::function<std::pair<juce::Component*, juce::Point<float>> (juce::Component& content, BelroAudioProcessor&)> target;
};

void PrintTo (const HeldDrag& drag, std::ostream* out)
{
    *out << drag.what;
}

// The display's views at its size in the main panel, as its layout rules place them.
constexpr float waveTop = 8.0f, innerWidth = 644.0f - 16.0f, innerHeight = 334.0f - 16.0f;

std::pair<juce::Component*, juce::Point<float>> onThresholdLine (juce::Component& content, BelroAudioProcessor& processor)
{
    const auto centre = waveTop + innerHeight * 0.5f;
    const auto gain = std::pow (10.0f, processor.snapshot.threshold.load() / 20.0f);
    return { &child (content, "display"), { 300.0f, centre - innerHeight * 0.44f * gain } };
}

std::pair<juce::Component*, juce::Point<float>> onLowCrossover (juce::Component& content, BelroAudioProcessor& processor)
{
    const auto waveHeight = innerHeight * 0.44f;
    const auto spectrumTop = waveTop + waveHeight + 22.0f;
    const auto spectrumHeight = innerHeight + 8.0f - (waveHeight + 30.0f);
    const auto frequency = processor.apvts.getRawParameterValue ("xoverLow")->load();
    const auto x = 8.0f + innerWidth * std::log (frequency / 20.0f) / std::log (1000.0f);
    return { &child (content, "display"), { x, spectrumTop + spectrumHeight * 0.5f } };
}

std::pair<juce::Component*, juce::Point<float>> onKnob (juce::Component& content, BelroAudioProcessor&)
{
    auto& slider = knobSlider (content, "inputGainKnob");
    return { &slider, slider.getLocalBounds().getCentre().toFloat() };
}

std::pair<juce::Component*, juce::Point<float>> onShaper (juce::Component& content, BelroAudioProcessor&)
{
    auto& slider = shaperSlider (content, "transientShaper");
    return { &slider, slider.getLocalBounds().getCentre().toFloat() };
}

const HeldDrag heldDrags[] {
    { "threshold line", "threshold", false, onThresholdLine },
    { "low crossover", "xoverLow", true, onLowCrossover },
    { "knob", "inputGain", false, onKnob },
    { "shaper", "transSingle", false, onShaper },
};
} // namespace

class EditorClosedMidDrag : public test::PlayingProcessorFixture,
                            public ::testing::WithParamInterface<HeldDrag>
{
};

// A host closes the window while the user still holds the mouse button: no mouse-up arrives,
// yet the host must hear the gesture end, or it stays in touch or latch.
TEST_P (EditorClosedMidDrag, endsTheGestureItBegan)
{
    const auto& drag = GetParam();
    prepare();
    test::setParameter (processor, "bandMode", drag.multiBand ? 0.0f : 1.0f);
    processBlock();

    auto& parameter = *apvts.getParameter (drag.parameterId);
    GestureCounter gestures;
    parameter.addListener (&gestures);

    {
        BelroAudioProcessorEditor editor (processor);
        auto& content = test::mainPanel (editor);
        const auto [component, position] = drag.target (content, processor);
        pressAndDrag (*component, position);
        ASSERT_EQ (gestures.begins, 1) << "the press began a gesture";
        EXPECT_EQ (gestures.ends, 0);
    }

    parameter.removeListener (&gestures);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

INSTANTIATE_TEST_SUITE_P (Drags, EditorClosedMidDrag, ::testing::ValuesIn (heldDrags), [] (const auto& info)
                          { return juce::String (info.param.what).removeCharacters (" ").toStdString(); });

// The band mode changes under a shaper being dragged: the gesture on the old parameter ends, and
// the drag goes on as a gesture on the new one, which the release ends.
TEST_F (EditorClosedMidDrag, aShaperReBoundMidDragEndsTheOldGestureAndBeginsOneOnTheNewParameter)
{
    prepare();
    test::setParameter (processor, "bandMode", 1.0f);
    processBlock();

    GestureCounter single, band;
    apvts.getParameter ("transSingle")->addListener (&single);
    apvts.getParameter ("transBand1")->addListener (&band);

    {
        BelroAudioProcessorEditor editor (processor);
        auto& content = test::mainPanel (editor);
        auto& slider = shaperSlider (content, "transientShaper");
        const auto start = slider.getLocalBounds().getCentre().toFloat();
        pressAndDrag (slider, start);

        test::setParameter (processor, "bandMode", 0.0f);
        processBlock();
        dynamic_cast<juce::Timer&> (content).timerCallback();
        EXPECT_EQ (single.begins, 1);
        EXPECT_EQ (single.ends, 1) << "the old parameter's gesture ended at the re-binding";
        EXPECT_EQ (band.begins, 1) << "the drag goes on as a gesture on the new parameter";

        slider.mouseUp (makeMouseEvent (slider, start, start, false));
        EXPECT_EQ (band.ends, 1);
    }

    apvts.getParameter ("transSingle")->removeListener (&single);
    apvts.getParameter ("transBand1")->removeListener (&band);
    EXPECT_EQ (single.begins, 1);
    EXPECT_EQ (single.ends, 1);
    EXPECT_EQ (band.begins, 1);
    EXPECT_EQ (band.ends, 1);
}

// A host may open a second window on the same instance and close the first one afterwards.
TEST_F (EditorClosedMidDrag, anEditorClosedAfterANewerOneOpenedLeavesTheNewerOneFollowingPresets)
{
    prepare();
    auto older = std::make_unique<BelroAudioProcessorEditor> (processor);
    BelroAudioProcessorEditor newer (processor);
    older.reset();

    test::setParameter (processor, "bandMode", 0.0f);
    processBlock();
    processor.presetManager.loadPreset ("Squash");

    auto& transients = dynamic_cast<VerticalShaper&> (child (test::mainPanel (newer), "transientShaper"));
    EXPECT_EQ (transients.getLabel(), "TRANSIENTS 1") << "re-bound by the preset load, without waiting for the timer";
}
