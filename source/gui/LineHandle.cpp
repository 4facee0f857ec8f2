#include "LineHandle.h"

namespace belro
{
namespace
{
    class LineAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        LineAccessibilityHandler (juce::Component& handle,
                                  juce::RangedAudioParameter& parameter,
                                  std::function<void (float)> setValue)
            : juce::AccessibilityHandler (handle,
                                          juce::AccessibilityRole::slider,
                                          juce::AccessibilityActions(),
                                          { std::make_unique<Value> (parameter, std::move (setValue)) })
        {
        }

    private:
        struct Value : juce::AccessibilityValueInterface
        {
            Value (juce::RangedAudioParameter& parameterToUse, std::function<void (float)> setValueToUse)
                : parameter (parameterToUse),
                  set (std::move (setValueToUse))
            {
            }

            bool isReadOnly() const override { return false; }
            double getCurrentValue() const override { return parameter.convertFrom0to1 (parameter.getValue()); }
            void setValue (double newValue) override { set ((float) newValue); }
            juce::String getCurrentValueAsString() const override { return parameter.getCurrentValueAsText(); }
            void setValueAsString (const juce::String& text) override { set (parameter.convertFrom0to1 (parameter.getValueForText (text))); }

            AccessibleValueRange getRange() const override
            {
                const auto& range = parameter.getNormalisableRange();
                return { { range.start, range.end }, range.interval };
            }

            juce::RangedAudioParameter& parameter;
            std::function<void (float)> set;
        };
    };
} // namespace

LineHandle::LineHandle (juce::RangedAudioParameter& parameterToUse, juce::NormalisableRange<float> travelToUse)
    : parameter (parameterToUse),
      travel (std::move (travelToUse)),
      attachment (
          parameterToUse,
          [this] (float)
          {
              if (auto* handler = getAccessibilityHandler())
                  handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
          },
          nullptr)
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
}

bool LineHandle::keyPressed (const juce::KeyPress& key)
{
    const auto& range = parameter.getNormalisableRange();

    if (key == juce::KeyPress::upKey || key == juce::KeyPress::rightKey)
        setValue (getValueAfterStep (+1));
    else if (key == juce::KeyPress::downKey || key == juce::KeyPress::leftKey)
        setValue (getValueAfterStep (-1));
    else if (key == juce::KeyPress::homeKey)
        setValue (range.start);
    else if (key == juce::KeyPress::endKey)
        setValue (range.end);
    else
        return false;

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> LineHandle::createAccessibilityHandler()
{
    return std::make_unique<LineAccessibilityHandler> (*this, parameter, [this] (float value)
                                                       { setValue (value); });
}

float LineHandle::getValue() const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

float LineHandle::getValueAfterStep (int direction) const
{
    const auto place = travel.convertTo0to1 (juce::jlimit (travel.start, travel.end, getValue()));
    return travel.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, place + (float) direction / stepsAlongTravel));
}

void LineHandle::setValue (float value)
{
    const auto& range = parameter.getNormalisableRange();
    attachment.setValueAsCompleteGesture (range.snapToLegalValue (juce::jlimit (range.start, range.end, value)));
}
} // namespace belro
