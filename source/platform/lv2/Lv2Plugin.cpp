#include "Lv2Plugin.h"

#include "Lv2Uris.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace belro::lv2
{
namespace
{
    thread_local bool takingPortValues = false;

    // No value a port carries: the first run takes every port's value.
    constexpr uint32_t unseenBits = 0x7fc00001u;

    uint32_t bitsOf (float value) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    LV2_URID map (const LV2_URID_Map& map, const char* uri)
    {
        return map.map (map.handle, uri);
    }

    std::unique_ptr<BelroAudioProcessor> createProcessor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        auto processor = std::make_unique<BelroAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->enableAllBuses();
        return processor;
    }
} // namespace

Plugin::Plugin (double sampleRate, int maximumBlockSize, const LV2_URID_Map& uridMap)
    : processor (createProcessor()),
      ports (*processor),
      blockSize (maximumBlockSize),
      parameterInputs ((size_t) ports.getNumParameters(), nullptr),
      lastPortBits ((size_t) ports.getNumParameters(), unseenBits),
      atomInt (map (uridMap, LV2_ATOM__Int)),
      atomString (map (uridMap, LV2_ATOM__String)),
      interfaceSizeKey (map (uridMap, uris::interfaceSizeKey.toRawUTF8())),
      presetNameKey (map (uridMap, uris::presetNameKey.toRawUTF8())),
      presetName (processor->presetManager.getCurrentPresetName())
{
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    buffer.setSize (std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()), blockSize);
    buffer.clear();
}

Plugin::~Plugin()
{
    processor->releaseResources();
}

void Plugin::connect (uint32_t port, void* data)
{
    if (port < Ports::numAudioInputs)
        audioInputs[port] = static_cast<const float*> (data);
    else if (port < Ports::firstParameter)
        audioOutputs[port - Ports::numAudioInputs] = static_cast<float*> (data);
    else if (const int index = ports.parameterIndex (port); index >= 0)
        parameterInputs[(size_t) index] = static_cast<const float*> (data);
    else if (port == ports.enabledPort())
        enabledInput = static_cast<const float*> (data);
    else if (port == ports.latencyPort())
        latencyOutput = static_cast<float*> (data);
}

bool Plugin::isTakingPortValues()
{
    return takingPortValues;
}

void Plugin::takePortValues() noexcept
{
    const juce::ScopedValueSetter<bool> taking (takingPortValues, true);
    for (size_t i = 0; i < parameterInputs.size(); ++i)
    {
        if (parameterInputs[i] == nullptr)
            continue;
        const float value = *parameterInputs[i];
        const uint32_t bits = bitsOf (value);
        if (bits == lastPortBits[i])
            continue;
        lastPortBits[i] = bits;
        if (std::isfinite (value))
            ports.setRealValue ((int) i, value);
    }
}

void Plugin::run (uint32_t numFrames)
{
    takePortValues();
    // A host that sends no number keeps the plug-in running rather than bypassed.
    const bool enabled = enabledInput == nullptr || ! (*enabledInput < 0.5f);

    // A host without a bounded block length may hand over more than the prepared size.
    for (uint32_t start = 0; start < numFrames; start += (uint32_t) blockSize)
        process (start, std::min ((uint32_t) blockSize, numFrames - start), enabled);

    if (latencyOutput != nullptr)
        *latencyOutput = (float) processor->getLatencySamples();
}

void Plugin::process (uint32_t start, uint32_t length, bool enabled) noexcept
{
    buffer.setSize (buffer.getNumChannels(), (int) length, false, false, true);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* input = ch < (int) Ports::numAudioInputs ? audioInputs[ch] : nullptr;
        if (input != nullptr)
            buffer.copyFrom (ch, 0, input + start, (int) length);
        else
            buffer.clear (ch, 0, (int) length);
    }

    if (enabled)
        processor->processBlock (buffer, midi);
    else
        processor->processBlockBypassed (buffer, midi);

    for (int ch = 0; ch < (int) Ports::numAudioOutputs; ++ch)
        if (audioOutputs[ch] != nullptr)
            std::copy_n (buffer.getReadPointer (std::min (ch, buffer.getNumChannels() - 1)), length, audioOutputs[ch] + start);
}

LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    constexpr uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    if (const int32_t size = processor->getInterfaceSize (-1); size >= 0)
        store (handle, interfaceSizeKey, &size, sizeof (size), atomInt, flags);

    const auto name = getPresetName();
    store (handle, presetNameKey, name.toRawUTF8(), name.getNumBytesAsUTF8() + 1, atomString, flags);
    return LV2_STATE_SUCCESS;
}

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    if (const void* data = retrieve (handle, interfaceSizeKey, &size, &type, &flags); data != nullptr && type == atomInt && size == sizeof (int32_t))
        processor->setInterfaceSize (juce::readUnaligned<int32_t> (data));

    if (const void* data = retrieve (handle, presetNameKey, &size, &type, &flags); data != nullptr && type == atomString && size > 0)
    {
        const auto* text = static_cast<const char*> (data);
        setPresetName (juce::String::fromUTF8 (text, (int) strnlen (text, size)));
        ++numRestoredNames;
    }
    return LV2_STATE_SUCCESS;
}

juce::String Plugin::getPresetName() const
{
    const juce::ScopedLock lock (presetNameLock);
    return presetName;
}

void Plugin::setPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (presetNameLock);
    presetName = name;
}
} // namespace belro::lv2
