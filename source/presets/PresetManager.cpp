#include "PresetManager.h"

#include "FactoryBank.h"
#include "PresetFile.h"
#include "Trash.h"

#include <algorithm>
#include <cmath>

namespace belro
{
namespace
{
    constexpr auto pluginVersion = JucePlugin_VersionString;
    constexpr auto initName = "Init";
    constexpr auto presetExtension = ".blro";
    constexpr auto presetWildcard = "*.blro";

    // The search does not descend into subfolders, so scanning the preset root leaves the presets
    // in "Factory" and "User" alone.
    juce::Array<juce::File> findPresetFiles (const juce::File& folder)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, presetWildcard);
        // Directory order differs between systems; sorting makes a name clash resolve the same way everywhere.
        files.sort();
        return files;
    }

    // A file that cannot be opened and one that is not a preset both give an invalid tree, so
    // callers need only one check.
    juce::ValueTree readPresetFile (const juce::File& file)
    {
        juce::FileInputStream in (file);
        return in.openedOk() ? readPresetStream (in) : juce::ValueTree();
    }

    // Parameters that are not ranged are skipped, as they have no ID or range to store a value by.
    template <typename Function>
    void forEachParameter (juce::AudioProcessorValueTreeState& apvts, Function&& function)
    {
        for (auto* parameter : apvts.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                function (*ranged);
    }

    bool isControlCharacter (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    }

    bool isWindowsDeviceName (const juce::String& name)
    {
        // Built once, on first use: four plain names plus thirteen each for COM and LPT, thirty in
        // all.
        static const juce::StringArray devices = []
        {
            juce::StringArray list { "CON", "PRN", "AUX", "NUL" };

            for (auto* prefix : { "COM", "LPT" })
            {
                for (juce::juce_wchar digit = '0'; digit <= '9'; ++digit)
                    list.add (prefix + juce::String::charToString (digit));

                // Superscript one, two and three.
                for (juce::juce_wchar digit : { 0xb9, 0xb2, 0xb3 })
                    list.add (prefix + juce::String::charToString (digit));
            }

            return list;
        }();

        // Windows maps these to devices whatever extension follows, ignoring case and trailing blanks.
        return devices.contains (name.upToFirstOccurrenceOf (".", false, false).trimEnd(), true);
    }

    // The preset's own name where it is free, else the first free "Name (2)", "Name (3)", ...
    juce::File freeFileFor (const juce::File& folder, const juce::String& name)
    {
        // With "Kick" and "Kick (2)" taken, the result is "Kick (3)". A folder of that name also
        // counts as taken.
        auto file = folder.getChildFile (name + presetExtension);
        for (int number = 2; file.exists(); ++number)
            file = folder.getChildFile (name + " (" + juce::String (number) + ")" + presetExtension);
        return file;
    }
} // namespace

juce::File getPresetRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Ostrel Works")
        .getChildFile ("Belro");
}

juce::File getFactoryFolder() { return getPresetRoot().getChildFile ("Factory"); }
juce::File getUserFolder() { return getPresetRoot().getChildFile ("User"); }

void ensurePresetFolders()
{
    for (const auto& folder : { getPresetRoot(), getFactoryFolder(), getUserFolder() })
        if (! folder.isDirectory())
            folder.createDirectory();
}

// Needs the user folder to exist. A preset whose name is already used there gets a numbered name,
// so the move does not overwrite the existing one.
void migrateLegacyUserPresets()
{
    const auto userFolder = getUserFolder();

    for (const auto& file : findPresetFiles (getPresetRoot()))
        file.moveFileTo (freeFileFor (userFolder, file.getFileNameWithoutExtension()));
}

void installFactoryPresets()
{
    const auto factoryFolder = getFactoryFolder();

    for (const auto& preset : getEmbeddedFactoryPresets())
    {
        const auto target = factoryFolder.getChildFile (preset.fileName);

        // The cheap size check comes first, so contents are read only when they could match.
        // Identical files are not rewritten; missing or altered ones are replaced by the embedded
        // copy.
        if (target.existsAsFile() && target.getSize() == preset.size)
        {
            juce::MemoryBlock onDisk;

            if (target.loadFileAsData (onDisk) && onDisk.matches (preset.data, (size_t) preset.size))
                continue;
        }

        target.replaceWithData (preset.data, (size_t) preset.size);
    }
}

// Returns the first offending character, or 0 when the name has none.
juce::juce_wchar findForbiddenCharacter (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControlCharacter (*p) || juce::String ("/\\<>:\"|?*").containsChar (*p))
            return *p;

    return 0;
}

// The first problem found wins, so "CON?" is reported for its question mark and not as a device
// name.
PresetNameProblem checkPortablePresetName (const juce::String& name)
{
    if (name.isEmpty())
        return PresetNameProblem::empty;

    if (const auto c = findForbiddenCharacter (name); c != 0)
        return isControlCharacter (c) ? PresetNameProblem::controlCharacter : PresetNameProblem::forbiddenCharacter;

    if (name == "." || name == "..")
        return PresetNameProblem::folderName;

    return isWindowsDeviceName (name) ? PresetNameProblem::deviceName : PresetNameProblem::none;
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
    // The order matters: moving and installing need the folders, and loading reads the files that
    // installing has just written.
    ensurePresetFolders();
    migrateLegacyUserPresets();
    installFactoryPresets();
    loadFactoryPresets();
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;

    for (const auto& file : findPresetFiles (getUserFolder()))
    {
        const auto name = file.getFileNameWithoutExtension();

        // A user file that shares a factory name is hidden, because loadPreset looks in the
        // factory map first and could not reach it.
        if (! factoryNames.contains (name))
            names.add (name);
    }

    names.sort (true);
    return names;
}

void PresetManager::loadPreset (const juce::String& name)
{
    if (const auto factory = factoryPresets.find (name); factory != factoryPresets.end())
    {
        applyPreset (factory->second);
        setCurrentPreset (name);
        return;
    }

    // If the file is missing or invalid, the parameters and the current name stay as they were and
    // no callback runs.
    const auto tree = readPresetFile (getUserFolder().getChildFile (name + presetExtension));

    if (tree.isValid())
    {
        applyPreset (tree);
        setCurrentPreset (name);
    }
}

void PresetManager::stepPreset (int delta)
{
    // Steps through the factory names, "Init" first, followed by the user names.
    auto all = factoryNames;
    all.addArray (getUserPresetNames());
    const int n = all.size();

    if (n == 0)
        return;

    const int index = all.indexOf (currentPresetName);

    // Adding n keeps the remainder from going negative when stepping back: with five presets,
    // index 0 and delta -1 give (0 - 1 + 5) % 5 = 4, the last one. This holds while delta is not
    // below -n. A current name that is no longer listed starts from the last preset going back and
    // from the first otherwise.
    if (index >= 0)
        loadPreset (all[(index + delta + n) % n]);
    else
        loadPreset (delta < 0 ? all[n - 1] : all[0]);
}

// The name is trimmed first, as it is when saving, so the check judges the name the file would
// get.
PresetNameProblem PresetManager::checkUserPresetName (const juce::String& name) const
{
    const auto trimmed = name.trim();

    if (trimmed.isNotEmpty() && factoryNames.contains (trimmed))
        return PresetNameProblem::factoryName;

    return checkPortablePresetName (trimmed);
}

bool PresetManager::hasUserPreset (const juce::String& name) const
{
    const auto trimmed = name.trim();

    return checkUserPresetName (trimmed) == PresetNameProblem::none
           && getUserFolder().getChildFile (trimmed + presetExtension).existsAsFile();
}

bool PresetManager::saveUserPreset (const juce::String& name)
{
    const auto trimmed = name.trim();

    if (checkUserPresetName (trimmed) != PresetNameProblem::none)
        return false;

    std::vector<std::pair<juce::String, float>> values;
    // These are real values in the parameter's own range, which applyPreset later converts back to
    // normalised ones.
    forEachParameter (apvts, [this, &values] (juce::RangedAudioParameter& parameter)
                      { values.emplace_back (parameter.paramID, apvts.getRawParameterValue (parameter.paramID)->load()); });

    const auto tree = createPresetTree (trimmed, pluginVersion, values);

    // The current name changes only after the file is safely written, so a failed save leaves it
    // alone.
    if (! writePresetFile (getUserFolder().getChildFile (trimmed + presetExtension), tree))
        return false;

    setCurrentPreset (trimmed);
    return true;
}

bool PresetManager::deleteUserPreset (const juce::String& name)
{
    if (factoryNames.contains (name))
        return true;

    // The trash keeps a way back from a mistaken delete.
    if (! moveToTrash (getUserFolder().getChildFile (name + presetExtension)))
        return false;

    forgetDeletedPreset (name);
    return true;
}

void PresetManager::eraseUserPreset (const juce::String& name)
{
    if (factoryNames.contains (name))
        return;

    getUserFolder().getChildFile (name + presetExtension).deleteFile();
    forgetDeletedPreset (name);
}

void PresetManager::forgetDeletedPreset (const juce::String& name)
{
    // The sound stays as it was; only the name falls back to "Init".
    if (currentPresetName == name && ! factoryNames.isEmpty())
        currentPresetName = factoryNames[0];

    notifyPresetChanged();
}

void PresetManager::revealPresetFolder()
{
    getPresetRoot().revealToUser();
}

void PresetManager::rescan()
{
    ensurePresetFolders();
    installFactoryPresets();
    factoryPresets.clear();
    factoryNames.clear();
    loadFactoryPresets();

    notifyPresetChanged();
}

void PresetManager::loadFactoryPresets()
{
    for (const auto& file : findPresetFiles (getFactoryFolder()))
    {
        auto tree = readPresetFile (file);

        // An unreadable file with the name of an embedded preset is restored and read again. Any
        // other unreadable file is passed over and left on disk.
        if (! tree.isValid())
        {
            const auto& embedded = getEmbeddedFactoryPresets();
            const auto original = std::find_if (embedded.begin(), embedded.end(), [&file] (const EmbeddedPreset& preset)
                                                { return preset.fileName == file.getFileName(); });

            if (original == embedded.end())
                continue;

            file.replaceWithData (original->data, (size_t) original->size);
            tree = readPresetFile (file);

            if (! tree.isValid())
                continue;
        }

        addFactoryPreset (tree, file.getFileName());
    }

    // If the folder yields nothing, for example because it cannot be written, the presets are read
    // straight from the embedded data.
    if (factoryNames.isEmpty())
        loadEmbeddedFactoryPresets();

    // Sorting ignores case and must come before the insertion, or "Init" would lose its place at
    // the front.
    factoryNames.sort (true);
    factoryPresets[initName] = createInitPreset();
    factoryNames.insert (0, initName);
}

void PresetManager::loadEmbeddedFactoryPresets()
{
    for (const auto& preset : getEmbeddedFactoryPresets())
    {
        // The false flag makes the stream read the embedded bytes in place instead of copying
        // them.
        juce::MemoryInputStream in (preset.data, (size_t) preset.size, false);
        const auto tree = readPresetStream (in);

        if (tree.isValid())
            addFactoryPreset (tree, preset.fileName);
    }
}

void PresetManager::addFactoryPreset (const juce::ValueTree& tree, const juce::String& fileName)
{
    // The name stored in the preset takes precedence over its file name. When two files carry the
    // same name, the later one replaces the tree and the name is listed once.
    auto name = tree.getProperty ("name").toString();

    if (name.isEmpty())
        name = juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension();

    factoryPresets[name] = tree;
    factoryNames.addIfNotAlreadyThere (name);
}

juce::ValueTree PresetManager::createInitPreset() const
{
    std::vector<std::pair<juce::String, float>> values;
    forEachParameter (apvts, [&values] (juce::RangedAudioParameter& parameter)
                      {
                          const auto& range = parameter.getNormalisableRange();
                          // The default is normalised, so it is converted to a real value and
                          // snapped to a legal step: in a linear range of 0 to 10 with step 1, a
                          // default of 0.34 becomes 3.4 and then 3.
                          const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
                          values.emplace_back (parameter.paramID, range.snapToLegalValue (range.convertFrom0to1 (normalised))); });

    return createPresetTree (initName, pluginVersion, values);
}

// Sets every ranged parameter, using the default where the preset has no value, so nothing carries
// over from the previous sound. Stored IDs that match no parameter are ignored.
void PresetManager::applyPreset (const juce::ValueTree& tree)
{
    std::map<juce::String, float> stored;

    // If an ID occurs twice, the last value wins; a child without a value counts as 0.
    for (const auto& child : tree)
        if (child.hasProperty ("id"))
            stored[child.getProperty ("id").toString()] = (float) child.getProperty ("value", 0.0);

    forEachParameter (apvts, [&stored] (juce::RangedAudioParameter& parameter)
                      {
                          const auto found = stored.find (parameter.paramID);
                          const auto& range = parameter.getNormalisableRange();
                          // A stored value that is not a number counts as missing rather than reaching the audio path.
                          const auto normalised = found != stored.end() && ! std::isnan (found->second)
                                                      ? range.convertTo0to1 (range.snapToLegalValue (found->second))
                                                      : parameter.getDefaultValue();

                          // Each change is wrapped in its own gesture, so the host sees it as a
                          // complete edit.
                          parameter.beginChangeGesture();
                          parameter.setValueNotifyingHost (normalised);
                          parameter.endChangeGesture(); });
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    setCurrentPreset (name);
}

void PresetManager::setCurrentPreset (const juce::String& name)
{
    currentPresetName = name;

    notifyPresetChanged();
}

void PresetManager::addListener (Listener* listener)
{
    listeners.add (listener);
}

void PresetManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void PresetManager::notifyPresetChanged()
{
    // A listener that an earlier one takes off the list before its turn is not told.
    listeners.call ([] (Listener& listener)
                    { listener.onPresetChanged(); });
}
} // namespace belro
