// Pictures for looking: the editor at each interface size with the keyboard focus on one control
// of each kind, as Tab leaves it.

#include "GuiTestSupport.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/Display.h"
#include "gui/SettingsPanel.h"

using namespace belro;

namespace
{
void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

class FocusSnapshots : public test::ProcessorFixture
{
};

TEST_F (FocusSnapshots, EditorWithTheFocusOnEachKindOfControl)
{
    test::setParameter (processor, "bandMode", 0.0f);
    processor.snapshot.multiBand.store (true);
    BelroAudioProcessorEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoop (150);
    ASSERT_NE (editor.getPeer(), nullptr);

    auto& content = test::mainPanel (editor);
    content.timerCallback();
    auto& display = *content.findChildWithID ("display");
    auto& panel = dynamic_cast<SettingsPanel&> (*content.findChildWithID ("settingsPanel"));

    const auto presetBarChild = [&] (int index) -> juce::Component&
    { return *content.findChildWithID ("presetBar")->getChildComponent (index); };
    const auto sliderOf = [&] (const char* id) -> juce::Component&
    { return *content.findChildWithID (id)->getChildComponent (0); };

    struct Shot
    {
        const char* name;
        std::function<juce::Component&()> control;
        bool inSettings;
    };

    const Shot shots[] {
        { "icon-button", [&]() -> juce::Component&
          { return *content.findChildWithID ("settingsButton"); },
          false },
        { "preset-field", [&]() -> juce::Component&
          { return presetBarChild (1); },
          false },
        { "knob", [&]() -> juce::Component&
          { return sliderOf ("mixKnob"); },
          false },
        { "fader", [&]() -> juce::Component&
          { return sliderOf ("transientShaper"); },
          false },
        { "switch", [&]() -> juce::Component&
          { return *content.findChildWithID ("bandModeSwitch"); },
          false },
        { "bypass", [&]() -> juce::Component&
          { return *content.findChildWithID ("bypassButton"); },
          false },
        { "threshold-line", [&]() -> juce::Component&
          { return *display.findChildWithID ("thresholdHandle"); },
          false },
        { "crossover-line", [&]() -> juce::Component&
          { return *display.findChildWithID ("lowCrossoverHandle"); },
          false },
        { "ms-toggle", [&]() -> juce::Component&
          { return *display.getChildComponent (1); },
          false },
        { "settings-card", [&]() -> juce::Component&
          { return *panel.getChildComponent (7); },
          true },
    };

    const char* sizes[] { "small", "medium", "large" };
    for (int size = 0; size < 3; ++size)
    {
        editor.setInterfaceSize (size);
        runMessageLoop (50);

        for (const auto& shot : shots)
        {
            if (shot.inSettings)
            {
                dynamic_cast<juce::Button&> (*content.findChildWithID ("settingsButton")).triggerClick();
                runMessageLoop (30);
                for (int tick = 0; tick < 8; ++tick)
                    panel.timerCallback();
            }

            auto& control = shot.control();
            control.grabKeyboardFocus();
            runMessageLoop (30);
            ASSERT_TRUE (control.hasKeyboardFocus (false)) << shot.name;
            test::saveSnapshot (test::render (editor), juce::String ("focus-") + sizes[size] + "-" + shot.name);
        }

        panel.setVisible (false);
    }
}
