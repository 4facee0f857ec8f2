#include "GuiTestSupport.h"
#include "gui/BelroAudioProcessorEditor.h"

using EditorTest = belro::test::ProcessorFixture;

TEST_F (EditorTest, TheEditorOpensAt1000By580)
{
    BelroAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_EQ (editor.getHeight(), 580);
    EXPECT_FALSE (editor.isResizable());
}

TEST_F (EditorTest, TheEditorCanBeOpenedAndClosedRepeatedly)
{
    for (int round = 0; round < 5; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        belro::test::setParameter (processor, "bandMode", (float) (round % 2));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        EXPECT_FALSE (belro::test::render (*editor).isNull());
    }
}

namespace
{
juce::Button* findBypassButton (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == "BYPASS")
            return button;
    return nullptr;
}
} // namespace

TEST_F (EditorTest, TheBypassButtonLightsExactlyWhileBypassed)
{
    BelroAudioProcessorEditor editor (processor);
    auto* button = findBypassButton (editor);
    ASSERT_NE (button, nullptr);

    EXPECT_FALSE (button->getToggleState());
    belro::test::setParameter (processor, "bypass", 0.0f);
    EXPECT_TRUE (button->getToggleState());
    belro::test::setParameter (processor, "bypass", 1.0f);
    EXPECT_FALSE (button->getToggleState());
}

TEST_F (EditorTest, ClickingBypassBypassesThePlugIn)
{
    BelroAudioProcessorEditor editor (processor);
    auto* button = findBypassButton (editor);
    ASSERT_NE (button, nullptr);

    button->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);

    EXPECT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 0.0f);
    EXPECT_TRUE (button->getToggleState());
}
