// Deleted presets in the freedesktop.org home trash, checked by a restore that follows that
// trash specification as a desktop's trash view does.

#include "ProcessorAccess.h"
#include "TestHome.h"
#include "presets/PresetManager.h"
#include "presets/Trash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
juce::String percentDecode (const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    const auto* c = text.toRawUTF8();
    for (; *c != 0; ++c)
    {
        if (*c == '%' && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c[1]) >= 0
            && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c[2]) >= 0)
        {
            bytes.writeByte ((char) (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c[1]) * 16
                                     + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c[2])));
            c += 2;
        }
        else
        {
            bytes.writeByte (*c);
        }
    }
    return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getDataSize());
}

struct TrashEntry
{
    juce::String name; // the name in files/ and, with ".trashinfo", in info/
    juce::File originalPath;
    juce::String deletionDate;
};

/** Reads every info/*.trashinfo as the specification lays it out: a "[Trash Info]" group with a
    percent-encoded absolute Path and a DeletionDate. An entry that breaks the format fails the test. */
std::vector<TrashEntry> readTrash (const juce::File& trash)
{
    std::vector<TrashEntry> entries;
    for (const auto& info : trash.getChildFile ("info").findChildFiles (juce::File::findFiles, false, "*.trashinfo"))
    {
        juce::StringArray lines;
        lines.addLines (info.loadFileAsString());
        lines.removeEmptyStrings();
        EXPECT_EQ (lines[0], "[Trash Info]") << info.getFileName();

        TrashEntry entry { info.getFileNameWithoutExtension(), {}, {} };
        for (const auto& line : lines)
        {
            if (line.startsWith ("Path="))
            {
                const auto path = percentDecode (line.fromFirstOccurrenceOf ("=", false, false));
                EXPECT_TRUE (juce::File::isAbsolutePath (path)) << path;
                entry.originalPath = juce::File (path);
            }
            else if (line.startsWith ("DeletionDate="))
            {
                entry.deletionDate = line.fromFirstOccurrenceOf ("=", false, false);
            }
        }
        entries.push_back (entry);
    }
    return entries;
}

/** Puts a trashed file back where its info entry says it came from, and removes the entry. */
bool restore (const juce::File& trash, const TrashEntry& entry)
{
    return trash.getChildFile ("files").getChildFile (entry.name).moveFileTo (entry.originalPath)
           && trash.getChildFile ("info").getChildFile (entry.name + ".trashinfo").deleteFile();
}

// YYYY-MM-DDThh:mm:ss, in local time.
bool isDeletionDate (const juce::String& text)
{
    if (text.length() != 19)
        return false;
    for (int i = 0; i < 19; ++i)
    {
        const auto c = text[i];
        const bool ok = i == 4 || i == 7 ? c == '-' : i == 10          ? c == 'T'
                                                  : i == 13 || i == 16 ? c == ':'
                                                                       : juce::CharacterFunctions::isDigit (c);
        if (! ok)
            return false;
    }
    return true;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

class PresetTrash : public ::testing::Test
{
protected:
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<BelroAudioProcessor> processor = std::make_unique<BelroAudioProcessor>();
    belro::PresetManager& manager = processor->presetManager;

    static juce::File userFile (const juce::String& name) { return belro::getUserFolder().getChildFile (name + ".blro"); }

    void setAir (float value) { belro::test::setParameter (*processor, "air", value); }
    float air() { return processor->apvts.getRawParameterValue ("air")->load(); }

    struct DataHome
    {
        explicit DataHome (const juce::File& folder) { setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1); }
        ~DataHome() { unsetenv ("XDG_DATA_HOME"); }
    };
};
} // namespace

TEST_F (PresetTrash, aDeletedPresetIsRestoredToItsPlaceByATrashThatFollowsTheSpecification)
{
    const DataHome dataHome (home.getFolder().getChildFile ("data"));
    const auto trash = home.getFolder().getChildFile ("data/Trash");
    ASSERT_EQ (belro::getHomeTrash(), trash);

    // Spaces, a per cent sign and letters beyond ASCII all need escaping in the path.
    const auto name = juce::String::fromUTF8 ("Kick 100% Gr\xc3\xbc\x6e");
    setAir (40.0f);
    ASSERT_TRUE (manager.saveUserPreset (name));
    const auto saved = contentOf (userFile (name));

    ASSERT_TRUE (manager.deleteUserPreset (name));
    EXPECT_FALSE (userFile (name).exists());
    EXPECT_TRUE (manager.getUserPresetNames().isEmpty());

    const auto entries = readTrash (trash);
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].originalPath, userFile (name));
    EXPECT_TRUE (isDeletionDate (entries[0].deletionDate)) << entries[0].deletionDate;

    const auto info = trash.getChildFile ("info").getChildFile (entries[0].name + ".trashinfo").loadFileAsString();
    const auto pathLine = info.fromFirstOccurrenceOf ("Path=", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (pathLine.endsWith ("/Kick%20100%25%20Gr%C3%BCn.blro")) << pathLine;

    ASSERT_TRUE (restore (trash, entries[0]));
    EXPECT_EQ (contentOf (userFile (name)), saved);
    setAir (0.0f);
    manager.loadPreset (name);
    EXPECT_EQ (manager.getCurrentPresetName(), name);
    EXPECT_NEAR (air(), 40.0f, 1e-4f);
}

TEST_F (PresetTrash, theTrashIsCreatedUnderTheDefaultDataHomeWhenItIsMissing)
{
    const auto trash = home.getFolder().getChildFile (".local/share/Trash");
    ASSERT_FALSE (trash.exists());
    ASSERT_EQ (belro::getHomeTrash(), trash);
    ASSERT_TRUE (manager.saveUserPreset ("Mine"));

    ASSERT_TRUE (manager.deleteUserPreset ("Mine"));
    EXPECT_TRUE (trash.getChildFile ("files/Mine.blro").existsAsFile());
    const auto entries = readTrash (trash);
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].originalPath, userFile ("Mine"));
}

// Two presets of one name deleted in turn each keep their own file and entry, and each goes back
// to where it came from with its own content.
TEST_F (PresetTrash, presetsOfTheSameNameGetTheirOwnPlaceAndEntryInTheTrash)
{
    const DataHome dataHome (home.getFolder().getChildFile ("data"));
    const auto trash = belro::getHomeTrash();
    std::vector<juce::MemoryBlock> contents;

    for (float value : { 10.0f, 20.0f, 30.0f })
    {
        setAir (value);
        ASSERT_TRUE (manager.saveUserPreset ("Mine"));
        contents.push_back (contentOf (userFile ("Mine")));
        ASSERT_TRUE (manager.deleteUserPreset ("Mine"));
    }

    auto entries = readTrash (trash);
    ASSERT_EQ (entries.size(), 3u);
    juce::StringArray names;
    for (const auto& entry : entries)
    {
        names.addIfNotAlreadyThere (entry.name);
        EXPECT_EQ (entry.originalPath, userFile ("Mine"));
        EXPECT_TRUE (trash.getChildFile ("files").getChildFile (entry.name).existsAsFile()) << entry.name;
    }
    EXPECT_EQ (names.size(), 3);

    for (const auto& entry : entries)
    {
        ASSERT_TRUE (restore (trash, entry));
        EXPECT_TRUE (std::find (contents.begin(), contents.end(), contentOf (userFile ("Mine"))) != contents.end());
        ASSERT_TRUE (userFile ("Mine").deleteFile());
    }
}

// A data folder that cannot be created (its parent is a file) leaves no trash: the preset stays
// until it is erased on purpose.
TEST_F (PresetTrash, withoutAnyTrashDeletingLeavesThePresetUntilItIsErased)
{
    const auto blocker = home.getFolder().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("a file"));
    const DataHome dataHome (blocker.getChildFile ("data"));
    ASSERT_TRUE (manager.saveUserPreset ("Mine"));

    EXPECT_FALSE (manager.deleteUserPreset ("Mine"));
    EXPECT_TRUE (userFile ("Mine").existsAsFile());
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");

    manager.eraseUserPreset ("Mine");
    EXPECT_FALSE (userFile ("Mine").exists());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
}
