#include "Lv2Ports.h"

namespace belro::lv2
{
Ports::Ports (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        jassert (ranged != nullptr && ranged->getParameterIndex() == (int) parameters.size());
        parameters.push_back (ranged);
        floatParameters.push_back (dynamic_cast<juce::AudioParameterFloat*> (parameter));
    }
}

int Ports::parameterIndex (uint32_t port) const
{
    return port >= firstParameter && port < enabledPort() ? (int) (port - firstParameter) : -1;
}

float Ports::realValue (int index) const
{
    if (auto* floatParameter = floatParameters[(size_t) index])
        return floatParameter->get();
    const auto& parameter = *parameters[(size_t) index];
    return parameter.convertFrom0to1 (parameter.getValue());
}

void Ports::setRealValue (int index, float value) const
{
    if (value == realValue (index))
        return;
    auto& parameter = *parameters[(size_t) index];
    const float normalised = parameter.convertTo0to1 (value);
    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost (normalised);
}
} // namespace belro::lv2
