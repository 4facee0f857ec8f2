#include "ParameterLayout.h"

#include <cmath>

namespace belro
{
namespace
{
    // JUCE's version hint, shared by every ID here. Audio Unit hosts order parameters by it, so a
    // parameter added in a later release needs a higher hint to leave the existing order alone.
    constexpr int parameterVersion = 1;

    juce::ParameterID makeId (const juce::String& id)
    {
        return { id, parameterVersion };
    }

    // A value that rounds to zero from below would read "-0.00"; zero reads the same from either side.
    juce::String fixedText (float value, int decimals)
    {
        const auto text = juce::String (value, decimals);
        return text.startsWithChar ('-') && text.containsOnly ("-0.") ? text.substring (1) : text;
    }

    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    // JUCE reads the text "nan" as a number and would pass it on to the parameter and the audio
    // path. A text that reads as no number leaves the value as it is; an infinity still goes to the
    // end of the range, so "-inf" typed into a gain gives its minimum.
    class FloatParameter : public juce::AudioParameterFloat
    {
    public:
        using AudioParameterFloat::AudioParameterFloat;

    private:
        float getValueForText (const juce::String& text) const override
        {
            // JUCE's own default reading of a typed value.
            const float value = text.getFloatValue();
            // Both branches must return a normalised 0 to 1 value, so the current value from get()
            // is converted too. Because this override does the parsing, a value-from-string
            // function set in the attributes would have no effect.
            return std::isnan (value) ? convertTo0to1 (get()) : convertTo0to1 (value);
        }
    };

    // The skew of 2.2 puts 0 dB almost in the middle of the control: (40 / 55)^2.2 is about 0.496.
    void addGain (Layout& layout, const juce::String& id, const juce::String& name)
    {
        layout.add (std::make_unique<FloatParameter> (
            makeId (id), name, juce::NormalisableRange<float> (-40.0f, 15.0f, 0.0f, 2.2f), 0.0f, FloatAttributes().withStringFromValueFunction ([] (float v, int)
                                                                                                                                                { return gainText (v); })));
    }

    void addShape (Layout& layout, const juce::String& id, const juce::String& name)
    {
        layout.add (std::make_unique<FloatParameter> (
            makeId (id), name, juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f, FloatAttributes().withStringFromValueFunction ([] (float v, int)
                                                                                                                                  { return shapeText (v); })));
    }

    // The lambda captures decimals by value because the parameter keeps it long after this call
    // has returned.
    void addNumber (Layout& layout, const juce::String& id, const juce::String& name, float maximum, float defaultValue, int decimals)
    {
        layout.add (std::make_unique<FloatParameter> (
            makeId (id), name, juce::NormalisableRange<float> (0.0f, maximum), defaultValue, FloatAttributes().withStringFromValueFunction ([decimals] (float v, int)
                                                                                                                                            { return numberText (v, decimals); })));
    }

    // The skew of 0.199 gives the low frequencies most of the travel: normalised 0.5 is 50 + 14950
    // * 0.5^(1 / 0.199), about 509 Hz. Hosts are told not to automate these parameters.
    void addFrequency (Layout& layout, const juce::String& id, const juce::String& name, float defaultValue)
    {
        layout.add (std::make_unique<FloatParameter> (
            makeId (id), name, juce::NormalisableRange<float> (50.0f, 15000.0f, 0.0f, 0.199f), defaultValue, FloatAttributes().withStringFromValueFunction ([] (float v, int)
                                                                                                                                                            { return frequencyText (v); })
                                                                                                                 .withAutomatable (false)));
    }

    void addSwitch (Layout& layout, const juce::String& id, const juce::String& name)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (makeId (id), name, false));
    }

    void addThreshold (Layout& layout)
    {
        // Puts normalised 0.5 at -50 + 50 * 0.7072 = -14.64 dB.
        const float skew = std::log (0.5f) / std::log (0.7072f);
        layout.add (std::make_unique<FloatParameter> (
            makeId ("threshold"), "Threshold", juce::NormalisableRange<float> (-50.0f, 0.0f, 0.0f, skew), 0.0f, FloatAttributes().withStringFromValueFunction ([] (float v, int)
                                                                                                                                                               { return thresholdText (v); })));
    }

    void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (makeId (id), name, choices, defaultIndex));
    }

    // Bands count from 0 in code but from 1 in the IDs, so band 0 with "transBand" gives
    // "transBand1". The index is not checked, and createLayout registers only bands 0 to 2.
    juce::String bandId (const char* prefix, int band)
    {
        return juce::String (prefix) + juce::String (band + 1);
    }
} // namespace

juce::String transBandId (int band) { return bandId ("transBand", band); }
juce::String lenBandId (int band) { return bandId ("lenBand", band); }
juce::String soloBandId (int band) { return bandId ("soloBand", band); }
juce::String muteBandId (int band) { return bandId ("muteBand", band); }

juce::String gainText (float value)
{
    if (value <= -39.999f)
        return "-inf";

    return fixedText (value, 2) + " dB";
}

juce::String thresholdText (float value)
{
    return fixedText (value, 2) + " dB";
}

juce::String shapeText (float value)
{
    // A shaper at rest reads the literal "-0.00" from either side of zero.
    if (std::abs (value) < 0.005f)
        return "-0.00";

    return juce::String (value, 2);
}

juce::String numberText (float value, int decimals)
{
    if (decimals > 0)
        return fixedText (value, decimals);

    return juce::String (juce::roundToInt (value));
}

juce::String frequencyText (float value)
{
    return fixedText (value, 1);
}

// The text runs opposite to the stored value: true reads "Off", which is therefore what the
// default shows.
juce::String bypassText (bool value)
{
    return value ? "Off" : "On";
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    // Parameters reach the host in the order they are added, so moving, inserting or removing a
    // line shifts the position of those after it.
    Layout layout;

    addNumber (layout, "air", "Air", 100.0f, 0.0f, 0);
    addNumber (layout, "mix", "Mix", 1.0f, 1.0f, 2);
    addNumber (layout, "nyc", "NYC", 0.5f, 0.0f, 2);
    addChoice (layout, "clipMode", "L/SC", { "Limiter", "Soft Clipper" }, 1);
    for (int i = 1; i <= 3; ++i)
        addSwitch (layout, "offParam" + juce::String (i), "Off Param " + juce::String (i));
    addThreshold (layout);
    addShape (layout, "transSingle", "Transient SB");
    addFrequency (layout, "xoverLow", "Freq Low", 800.0f);
    addGain (layout, "outputGain", "Output Gain");
    for (int band = 0; band < 3; ++band)
        addSwitch (layout, soloBandId (band), "Solo Button " + juce::String (band + 1));
    // The stored value is the index into this list: 0 is multi band and 1, the default, is single
    // band, the reverse of the order in the display name.
    addChoice (layout, "bandMode", "Single/Multi", { "Multi Band", "Single Band" }, 1);
    addNumber (layout, "presence", "Presence", 100.0f, 0.1f, 0);
    for (int band = 0; band < 3; ++band)
        addShape (layout, lenBandId (band), "Tail MB " + juce::String (band + 1));
    for (int band = 0; band < 3; ++band)
        addShape (layout, transBandId (band), "Transient MB " + juce::String (band + 1));
    addGain (layout, "inputGain", "Input Gain");
    for (int band = 0; band < 3; ++band)
        addSwitch (layout, muteBandId (band), "Mute Button " + juce::String (band + 1));
    addFrequency (layout, "xoverHigh", "Freq High", 8000.0f);
    addShape (layout, "lenSingle", "Tail SB");

    // Added directly because addSwitch always starts at false and sets no text function, while
    // this one starts at true and uses bypassText.
    layout.add (std::make_unique<juce::AudioParameterBool> (
        makeId ("bypass"), "Bypass", true, juce::AudioParameterBoolAttributes().withStringFromValueFunction ([] (bool v, int)
                                                                                                             { return bypassText (v); })));

    return layout;
}
} // namespace belro
