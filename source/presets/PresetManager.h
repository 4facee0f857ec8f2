#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

/** Why a name cannot be saved as a user preset. */
enum class PresetNameProblem
{
    none,
    empty,
    factoryName,
    /** A path separator or one of Windows' reserved characters. */
    forbiddenCharacter,
    controlCharacter,
    /** "." or "..", which name folders rather than files. */
    folderName,
    /** A Windows device name such as "CON" or "COM1", whatever extension follows. */
    deviceName
};

/** The first character of the name that no file name may carry on every system the presets
    may be carried to, or 0 when there is none. */
juce::juce_wchar findForbiddenCharacter (const juce::String& name);

/** What keeps the name from becoming one plain file in the user folder on every system the
    presets may be carried to; none when nothing does. */
PresetNameProblem checkPortablePresetName (const juce::String& name);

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
    /** Names the current preset without loading it, as a restored session does whose host
        keeps the values itself. */
    void setCurrentPresetName (const juce::String& name);
    void stepPreset (int delta);
    /** Why saving under the name (trimmed) would be refused; none when it would be written. */
    PresetNameProblem checkUserPresetName (const juce::String& name) const;
    /** True when a user preset file of the name (trimmed) exists, so a save would replace it. */
    bool hasUserPreset (const juce::String& name) const;
    /** Writes the current parameters under the trimmed name; false when the name is refused
        or the file could not be written. */
    bool saveUserPreset (const juce::String& name);
    /** Moves the preset's file to the system's trash. Where there is no trash it leaves the file
        and returns false, so that the user can be asked before eraseUserPreset erases it. */
    bool deleteUserPreset (const juce::String& name);
    /** Erases the preset's file for good. */
    void eraseUserPreset (const juce::String& name);
    void revealPresetFolder();
    void rescan();

    /** Told after the current preset or the lists changed. A list rather than one callback:
        an editor closed after a newer one opened removes only its own. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void onPresetChanged() = 0;
    };

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void loadFactoryPresets();
    void loadEmbeddedFactoryPresets();
    void addFactoryPreset (const juce::ValueTree& tree, const juce::String& fileName);
    juce::ValueTree createInitPreset() const;
    void applyPreset (const juce::ValueTree& tree);
    void setCurrentPreset (const juce::String& name);
    void forgetDeletedPreset (const juce::String& name);
    void notifyPresetChanged();

    juce::AudioProcessorValueTreeState& apvts;
    std::map<juce::String, juce::ValueTree> factoryPresets;
    juce::StringArray factoryNames;
    juce::String currentPresetName { "Init" };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace belro
