#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace belro::lv2
{
/** The plug-in's ports, numbered as its description lists them: the stereo input and output,
    one control input per parameter in the parameter table's order, the host's bypass
    (lv2:enabled) and the latency report. */
class Ports
{
public:
    explicit Ports (juce::AudioProcessor& processor);

    static constexpr uint32_t numAudioInputs = 2;
    static constexpr uint32_t numAudioOutputs = 2;
    static constexpr uint32_t firstParameter = numAudioInputs + numAudioOutputs;

    int getNumParameters() const { return (int) parameters.size(); }
    juce::RangedAudioParameter& getParameter (int index) const { return *parameters[(size_t) index]; }

    static uint32_t parameterPort (int index) { return firstParameter + (uint32_t) index; }
    /** The parameter a port carries; -1 for any other port. */
    int parameterIndex (uint32_t port) const;
    uint32_t enabledPort() const { return firstParameter + (uint32_t) parameters.size(); }
    uint32_t latencyPort() const { return enabledPort() + 1; }
    uint32_t getNumPorts() const { return latencyPort() + 1; }

    /** The parameter's value in its real units, the value its port carries: a float parameter's
        exactly as stored, which the trip through 0 to 1 could round. */
    float realValue (int index) const;

    /** Sets a parameter from a value in real units as the VST3 side sets it from the same
        value: through the parameter's range to 0 to 1, and only when it changes the value. */
    void setRealValue (int index, float value) const;

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<juce::AudioParameterFloat*> floatParameters;
};
} // namespace belro::lv2
