#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>

namespace belro
{
/** "Ostrel Works"/"Belro" in the user's application-data folder. */
juce::File getPresetRoot();
juce::File getFactoryFolder();
juce::File getUserFolder();

/** Creates the preset root, the factory folder and the user folder where missing. */
void ensurePresetFolders();

/** Moves preset files lying directly in the preset root into the user folder. */
void migrateLegacyUserPresets();

/** Writes every embedded factory preset whose copy in the factory folder is missing or differs. */
void installFactoryPresets();

/** True for a name that becomes one plain file in the user folder on every system the
    presets may be carried to: not empty, not "." or "..", no path separator, no control
    character, none of Windows' reserved characters and no Windows device name. */
bool isPortablePresetName (const juce::String& name);

/** The factory presets, the user's presets, the "Init" preset and the current preset's name.
    Message thread only. */
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    const juce::StringArray& getFactoryNames() const { return factoryNames; }
    const juce::String& getCurrentPresetName() const { return currentPresetName; }
    juce::StringArray getUserPresetNames() const;

    void loadPreset (const juce::String& name);
    void stepPreset (int delta);
    void saveUserPreset (const juce::String& name);
    void deleteUserPreset (const juce::String& name);
    void revealPresetFolder();
    void rescan();

    std::function<void()> onPresetChanged;

private:
    void loadFactoryPresets();
    void loadEmbeddedFactoryPresets();
    void addFactoryPreset (const juce::ValueTree& tree, const juce::String& fileName);
    juce::ValueTree createInitPreset() const;
    void applyPreset (const juce::ValueTree& tree);
    void setCurrentPreset (const juce::String& name);

    juce::AudioProcessorValueTreeState& apvts;
    std::map<juce::String, juce::ValueTree> factoryPresets;
    juce::StringArray factoryNames;
    juce::String currentPresetName { "Init" };

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace belro
