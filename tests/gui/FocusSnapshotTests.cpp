// Pictures for looking: the editor at each interface size with the keyboard focus on one control
// of each kind, as Tab leaves it.

#include "GuiTestSupport.h"
#include "MessageLoop.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/Display.h"
#include "gui/SettingsPanel.h"

using namespace belro;

class FocusSnapshots : public test::ProcessorFixture
{
};

TEST_F (FocusSnapshots, EditorWithTheFocusOnEachKindOfControl)
{
    test::setParameter (processor, "bandMode", 0.0f);
    BelroAudioProcessorEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_NE (editor.getPeer(), nullptr);
    ASSERT_TRUE (test::waitUntilOnDisplay (editor));

    auto& content = test::mainPanel (editor);
    content.timerCallback();
    auto& display = *content.findChildWithID ("display");
    auto& panel = dynamic_cast<SettingsPanel&> (*content.findChildWithID ("settingsPanel"));

    const auto slider = [&] (const char* id)
    { return content.findChildWithID (id)->getChildComponent (0); };

    // A null control stands for the size button lit as the current size, which sits after the
    // card's close and three action buttons.
    struct Shot
    {
        const char* name;
        juce::Component* control;
        bool inSettings;
    };

    const Shot shots[] {
        { "icon-button", content.findChildWithID ("settingsButton"), false },
        { "arrow-button", content.findChildWithID ("presetBar")->getChildComponent (0), false },
        { "preset-field", content.findChildWithID ("presetBar")->getChildComponent (1), false },
        { "knob", slider ("mixKnob"), false },
        { "fader", slider ("transientShaper"), false },
        { "switch", content.findChildWithID ("bandModeSwitch"), false },
        { "bypass", content.findChildWithID ("bypassButton"), false },
        { "threshold-line", display.findChildWithID ("thresholdHandle"), false },
        { "crossover-line", display.findChildWithID ("lowCrossoverHandle"), false },
        { "ms-toggle", display.getChildComponent (1), false },
        { "settings-card", panel.getChildComponent (7), true },
        { "settings-current-size", nullptr, true },
    };

    const char* sizes[] { "small", "medium", "large" };
    for (int size = 0; size < 3; ++size)
    {
        editor.setInterfaceSize (size);
        ASSERT_TRUE (test::runPostedMessages());

        for (const auto& shot : shots)
        {
            if (shot.inSettings)
            {
                dynamic_cast<juce::Button&> (*content.findChildWithID ("settingsButton")).triggerClick();
                // The click comes from the message loop and gives the panel the focus, even when
                // it is open already; a control focused before that would lose it.
                ASSERT_TRUE (test::runMessageLoopUntil ([&]
                                                        { return panel.isVisible() && panel.hasKeyboardFocus (false); }))
                    << shot.name;
                for (int tick = 0; tick < 8; ++tick)
                    panel.timerCallback();
            }

            auto& control = shot.control != nullptr ? *shot.control : *panel.getChildComponent (4 + size);
            control.grabKeyboardFocus();
            // The ring follows the focus from the message loop.
            ASSERT_TRUE (test::runPostedMessages());
            ASSERT_TRUE (control.hasKeyboardFocus (false)) << shot.name;
            test::saveSnapshot (test::render (editor), juce::String ("focus-") + sizes[size] + "-" + shot.name);
        }

        panel.setVisible (false);
    }
}
