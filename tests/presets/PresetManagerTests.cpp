#include "ProcessorAccess.h"
#include "TestHome.h"
#include "presets/FactoryBank.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using belro::test::setParameter;

namespace
{
// Reads the value in the parameter's own units, not the 0 to 1 form a host sees. The id must
// belong to an existing parameter, because the returned pointer is dereferenced unchecked.
float valueOf (BelroAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// The result of the load is ignored, so a missing file gives an empty block and shows up as a
// mismatch in the caller's comparison.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::ValueTree readFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    return belro::readPresetStream (in);
}

// Copies the embedded data into a MemoryBlock so that it compares directly with what contentOf
// returns.
juce::MemoryBlock embeddedBytes (const belro::EmbeddedPreset& preset)
{
    return { preset.data, (size_t) preset.size };
}

// ASSERT_TRUE returns from the enclosing function, so this helper has to be void. A failed write
// marks the test as failed but ends only the helper; the calling test goes on.
void writePreset (const juce::File& file, const juce::String& name, float air)
{
    ASSERT_TRUE (belro::writePresetFile (file, belro::createPresetTree (name, "1.0.0", { { "air", air } })));
}

class PresetManagerTest : public ::testing::Test
{
protected:
    // The order of these members matters. They are destroyed in reverse, so the processor goes
    // first, then JUCE, and the temporary home outlives everything that might still touch its
    // files.
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<BelroAudioProcessor> processor;
    // Counts calls of onPresetChanged. It carries on over a restart, so tests that care about one
    // step set it back to 0 just before that step.
    int changes = 0;

    struct ChangeCounter : belro::PresetManager::Listener
    {
        int& count;
        explicit ChangeCounter (int& c) : count (c) {}
        void onPresetChanged() override { ++count; }
    } counter { changes };

    void SetUp() override
    {
        // Never the developer's own preset folders.
        ASSERT_TRUE (belro::getPresetRoot().isAChildOf (home.getFolder()));
    }

    belro::PresetManager& start()
    {
        processor = std::make_unique<BelroAudioProcessor>();
        processor->presetManager.addListener (&counter);
        return processor->presetManager;
    }

    // Destroys the old processor before building the new one. Calling start() alone would build
    // the second while the first is still alive, which is not what closing and reopening looks
    // like to the files.
    void restart()
    {
        processor.reset();
        start();
    }

    belro::PresetManager& manager() { return processor->presetManager; }
    float value (const char* id) { return valueOf (*processor, id); }
    void set (const char* id, float v) { setParameter (*processor, id, v); }

    static juce::File factoryFile (const char* fileName) { return belro::getFactoryFolder().getChildFile (fileName); }
    // The extension is appended to the whole name, so a name with a dot keeps it: "a.b" becomes
    // "a.b.blro".
    static juce::File userFile (const juce::String& name) { return belro::getUserFolder().getChildFile (name + ".blro"); }

    // Lists folders and hidden files as well as presets, so a leftover temporary file of a save is
    // seen too. The order is whatever the file system gives, so compare it only with lists of at
    // most one entry.
    static juce::StringArray userFolderEntries()
    {
        juce::StringArray names;
        for (const auto& f : belro::getUserFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        return names;
    }
};

TEST_F (PresetManagerTest, aFirstStartCreatesTheFoldersAndWritesTheBank)
{
    // Without this check, folders that were already there would let the test pass.
    ASSERT_FALSE (belro::getPresetRoot().exists());
    start();

    EXPECT_TRUE (belro::getFactoryFolder().isDirectory());
    EXPECT_TRUE (belro::getUserFolder().isDirectory());

    const auto& bank = belro::getEmbeddedFactoryPresets();
    EXPECT_EQ (belro::getFactoryFolder().getNumberOfChildFiles (juce::File::findFiles, "*.blro"), (int) bank.size());
    for (const auto& preset : bank)
        EXPECT_EQ (contentOf (belro::getFactoryFolder().getChildFile (preset.fileName)), embeddedBytes (preset)) << preset.fileName;
}

TEST_F (PresetManagerTest, theFactoryListIsInitThenTheBankSortedIgnoringCase)
{
    start();
    juce::StringArray expected { "Init" };
    juce::StringArray bankNames;
    for (const auto& preset : belro::getEmbeddedFactoryPresets())
    {
        // The false makes the stream read the embedded bytes in place instead of copying them.
        juce::MemoryInputStream in (preset.data, (size_t) preset.size, false);
        bankNames.add (belro::readPresetStream (in)["name"].toString());
    }
    // Sorting a copy and comparing it with the original shows that the bank is already in order,
    // so the expected list can use the bank's order as it stands.
    auto sorted = bankNames;
    sorted.sort (true);
    EXPECT_EQ (sorted, bankNames) << "the bank's own order is its order ignoring case";
    expected.addArray (bankNames);

    EXPECT_EQ (manager().getFactoryNames(), expected);
    // Init takes index 0, so bank entry n appears at n + 1. With 30 bank presets the last one is
    // at index 30.
    EXPECT_EQ (manager().getFactoryNames()[1], "808 Squasher");
    EXPECT_EQ (manager().getFactoryNames()[30], "Top Enhancement");
}

TEST_F (PresetManagerTest, aNewManagerShowsInitWithoutApplyingAnything)
{
    start();
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    EXPECT_EQ (changes, 0);
    EXPECT_FLOAT_EQ (value ("xoverHigh"), 8000.0f);
    EXPECT_FLOAT_EQ (value ("bypass"), 1.0f);
}

TEST_F (PresetManagerTest, aWarmStartLeavesIntactFactoryFilesAlone)
{
    start();
    const auto file = factoryFile ("squash.blro");
    // Months count from 0 here, so this is the first of January. A date this far back makes any
    // rewrite visible, because writing the file would set its modification time to the present.
    const juce::Time longAgo (2001, 0, 1, 0, 0);
    ASSERT_TRUE (file.setLastModificationTime (longAgo));

    restart();
    EXPECT_EQ (file.getLastModificationTime(), longAgo);
}

TEST_F (PresetManagerTest, anEditedFactoryFileIsRestoredAtTheNextStart)
{
    start();
    const auto file = factoryFile ("squash.blro");
    auto bytes = contentOf (file);
    // Because the size stays the same, a start that compared only file sizes would miss this edit.
    bytes[bytes.getSize() - 2] ^= 0x01; // same size, one bit off in the last value
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    restart();
    // Index 28 is the bank position of squash.blro. Adding or removing a bank preset that sorts
    // before it shifts this number.
    EXPECT_EQ (contentOf (file), embeddedBytes (belro::getEmbeddedFactoryPresets()[28]));
}

// The two moments at which a damaged factory file gets repaired; the truncation test runs once for
// each.
enum class Repair
{
    atNextStart,
    atRescan
};

class TruncatedFactoryFile : public PresetManagerTest, public ::testing::WithParamInterface<Repair>
{
};

TEST_P (TruncatedFactoryFile, isRewrittenFromTheEmbeddedCopyAndLoads)
{
    start();
    const auto file = factoryFile ("hihat-clarity.blro");
    const auto original = contentOf (file);
    // Keeps only the first 10 bytes, so the file still exists under its right name but cannot
    // match the embedded copy.
    ASSERT_TRUE (file.replaceWithData (original.getData(), 10));

    if (GetParam() == Repair::atNextStart)
        restart();
    else
        manager().rescan();

    EXPECT_EQ (contentOf (file), original);
    // Matching bytes show that the file was repaired; loading it as well shows that the list entry
    // and its values are usable after either route.
    manager().loadPreset ("Hihat Clarity");
    EXPECT_EQ (manager().getCurrentPresetName(), "Hihat Clarity");
    EXPECT_NEAR (value ("inputGain"), 8.5149f, 1e-4f);
}

// The lambda turns each value into a readable test name, which must be unique and may hold only
// characters that are valid in an identifier.
INSTANTIATE_TEST_SUITE_P (PresetManager, TruncatedFactoryFile, ::testing::Values (Repair::atNextStart, Repair::atRescan), [] (const auto& info)
                          { return info.param == Repair::atNextStart ? "atNextStart" : "atRescan"; });

TEST_F (PresetManagerTest, anUnreadableFactoryFileOutsideTheBankIsLeftOut)
{
    start();
    factoryFile ("stray.blro").replaceWithText ("not a preset");
    manager().rescan();
    // 31 is Init plus the 30 bank presets, so the stray file adds no entry and displaces none.
    EXPECT_EQ (manager().getFactoryNames().size(), 31);
}

TEST_F (PresetManagerTest, aReadableExtraFactoryFileIsListedInCaseInsensitiveOrder)
{
    start();
    // The file name and the stored name differ on purpose: a factory preset is listed by the name
    // inside the file. The small "c" matters too, since a case-sensitive sort would put it behind
    // the names that start with a capital.
    writePreset (factoryFile ("extra.blro"), "clean Extra", 5.0f);
    manager().rescan();

    const auto& names = manager().getFactoryNames();
    // An assertion rather than an expectation, so that a list of the wrong length ends the test
    // before its entries are looked at.
    ASSERT_EQ (names.size(), 32);
    EXPECT_EQ (names.indexOf ("clean Extra"), names.indexOf ("Clean & Controlled") + 1) << names.joinIntoString (", ").toStdString();
    EXPECT_EQ (names[0], "Init");
    // The single notification comes from rescan(); writing the file alone sends none.
    EXPECT_EQ (changes, 1);
}

TEST_F (PresetManagerTest, aFactoryFolderThatCannotExistFallsBackToTheEmbeddedBank)
{
    belro::getPresetRoot().createDirectory();
    // A plain file that occupies the folder's name makes creating the folder fail. The root has to
    // exist first so that this file can be written.
    belro::getFactoryFolder().replaceWithText ("a file where the folder should be");
    start();

    EXPECT_EQ (manager().getFactoryNames().size(), 31);
    manager().loadPreset ("Squash");
    EXPECT_NEAR (value ("air"), 34.0f, 0.5f);
}

TEST_F (PresetManagerTest, aPresetInTheRootMovesToTheUserFolderAndIsListedByFileName)
{
    belro::getPresetRoot().createDirectory();
    // The name inside differs from the file name, so the list shows which of the two counts for a
    // user preset. Here it is the file name, unlike for factory files.
    writePreset (belro::getPresetRoot().getChildFile ("Old Kick.blro"), "Whatever it says inside", 12.0f);
    start();

    EXPECT_FALSE (belro::getPresetRoot().getChildFile ("Old Kick.blro").exists());
    EXPECT_TRUE (userFile ("Old Kick").existsAsFile());
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ("Old Kick"));

    manager().loadPreset ("Old Kick");
    EXPECT_EQ (manager().getCurrentPresetName(), "Old Kick");
    EXPECT_NEAR (value ("air"), 12.0f, 1e-4f);
}

TEST_F (PresetManagerTest, aPresetLoadLeavesEveryParameterOnTheExactNormalisedFormOfItsValue)
{
    start();
    // The fixed seed gives the same starting positions on each run, so a failure can be repeated.
    juce::Random random (17);
    for (const auto& name : { "Squash", "Init", "Lows Go Boom" })
    {
        // Off the step grid for switches and choices too, as a host's automation may leave them.
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());

        manager().loadPreset (name);
        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            // The comparison is exact on purpose. A switch left at 0.7 may already read as on, so
            // a load that skipped values which look unchanged would leave 0.7 behind instead of 1.
            EXPECT_EQ (parameter->getValue(), ranged->convertTo0to1 (value (ranged->paramID.toRawUTF8()))) << name << " " << ranged->paramID;
        }
    }
}

TEST_F (PresetManagerTest, aPresetMovedFromTheRootKeepsAUserPresetOfTheSameNameAndTakesAFreeName)
{
    belro::getPresetRoot().createDirectory();
    belro::getUserFolder().createDirectory();
    writePreset (userFile ("Old Kick"), "Old Kick", 30.0f);
    writePreset (userFile ("Old Kick (2)"), "Old Kick (2)", 40.0f);
    // "Old Kick" and "Old Kick (2)" are both taken, so the moved file has to end up as "Old Kick
    // (3)". The three air values, 30, 40 and 12, tell later which content sits under which name.
    writePreset (belro::getPresetRoot().getChildFile ("Old Kick.blro"), "Old Kick", 12.0f);
    start();

    EXPECT_FALSE (belro::getPresetRoot().getChildFile ("Old Kick.blro").exists());
    auto names = manager().getUserPresetNames();
    // Sorted here so that the check does not depend on the order in which the manager returns the
    // names.
    names.sort (true);
    EXPECT_EQ (names, juce::StringArray ({ "Old Kick", "Old Kick (2)", "Old Kick (3)" }));

    for (const auto& [name, air] : { std::pair { "Old Kick", 30.0f }, { "Old Kick (2)", 40.0f }, { "Old Kick (3)", 12.0f } })
    {
        manager().loadPreset (name);
        EXPECT_NEAR (value ("air"), air, 1e-4f) << name;
    }
}

TEST_F (PresetManagerTest, aUserFileNamedLikeAFactoryPresetIsHiddenButOneDifferingInCaseIsListed)
{
    start();
    writePreset (userFile ("808 Squasher"), "808 Squasher", 77.0f);
    // Needs a file system that tells upper and lower case apart; otherwise this write would
    // replace the file from the line before.
    writePreset (userFile ("808 squasher"), "808 squasher", 66.0f);

    // Both files were written after the start and there was no rescan, so the user list has to
    // reflect the folder as it is at the time of the call.
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ("808 squasher"));

    manager().loadPreset ("808 Squasher");
    EXPECT_NEAR (value ("air"), 0.0f, 1e-4f) << "the factory preset wins";
    manager().loadPreset ("808 squasher");
    EXPECT_NEAR (value ("air"), 66.0f, 1e-4f);
}

TEST_F (PresetManagerTest, userPresetsAreListedSortedIgnoringCaseWithoutBeingOpened)
{
    start();
    for (auto* name : { "snare", "Boom", "alpha" })
        writePreset (userFile (name), name, 1.0f);
    // This file cannot be read as a preset, yet it is listed below, which shows that listing goes
    // by file name and leaves the content alone until a load.
    userFile ("broken").replaceWithText ("not a preset");

    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ({ "alpha", "Boom", "broken", "snare" }));
}

TEST_F (PresetManagerTest, anUnreadableOrMissingUserPresetChangesNothingWhenLoaded)
{
    start();
    // A value away from the default, so that a failed load which fell back to Init would be
    // noticed.
    set ("air", 42.0f);
    userFile ("broken").replaceWithText ("not a preset");

    for (auto* name : { "broken", "missing" })
    {
        manager().loadPreset (name);
        EXPECT_EQ (manager().getCurrentPresetName(), "Init");
        EXPECT_NEAR (value ("air"), 42.0f, 1e-4f);
    }
    EXPECT_EQ (changes, 0);
}

TEST_F (PresetManagerTest, steppingWrapsFromTheLastUserPresetToInitAndBack)
{
    start();
    writePreset (userFile ("b user"), "b user", 2.0f);
    writePreset (userFile ("A user"), "A user", 1.0f);

    // The ring is the factory list, starting with Init, followed by the user presets sorted
    // ignoring case. Three steps back from Init give "b user", "A user" and "Top Enhancement";
    // three steps forward pass both user presets again and wrap to Init.
    manager().stepPreset (-1);
    EXPECT_EQ (manager().getCurrentPresetName(), "b user");
    manager().stepPreset (-1);
    EXPECT_EQ (manager().getCurrentPresetName(), "A user");
    manager().stepPreset (-1);
    EXPECT_EQ (manager().getCurrentPresetName(), "Top Enhancement");
    manager().stepPreset (+1);
    manager().stepPreset (+1);
    manager().stepPreset (+1);
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    manager().stepPreset (+1);
    EXPECT_EQ (manager().getCurrentPresetName(), "808 Squasher");
    // Three steps back, three forward and one more make 7, so each step notifies exactly once,
    // including those that wrap.
    EXPECT_EQ (changes, 7);
}

TEST_F (PresetManagerTest, steppingBackFromInitWithoutUserPresetsLoadsTheLastFactoryPreset)
{
    start();
    manager().stepPreset (-1);
    EXPECT_EQ (manager().getCurrentPresetName(), "Top Enhancement");
    // Checking a parameter as well proves that stepping applied the preset and did not merely
    // change the displayed name.
    EXPECT_NEAR (value ("xoverHigh"), 6820.1f, 0.05f);
}

TEST_F (PresetManagerTest, steppingFromAPresetThatIsGoneStartsAtEitherEnd)
{
    start();
    manager().saveUserPreset ("Gone");
    // Deleting the file behind the manager's back leaves "Gone" as the current name with no place
    // in the list. A step forward then lands on the first entry, Init, and a step back on the
    // last, which is a factory preset as no user presets remain.
    ASSERT_TRUE (userFile ("Gone").deleteFile());
    manager().stepPreset (+1);
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");

    manager().saveUserPreset ("Gone");
    ASSERT_TRUE (userFile ("Gone").deleteFile());
    manager().stepPreset (-1);
    EXPECT_EQ (manager().getCurrentPresetName(), "Top Enhancement");
}

TEST_F (PresetManagerTest, savingTrimsTheNameAndStoresEveryParameterInListOrder)
{
    start();
    set ("air", 37.0f);
    set ("offParam2", 1.0f);
    manager().saveUserPreset ("  My Kick \t");

    EXPECT_EQ (manager().getCurrentPresetName(), "My Kick");
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (userFolderEntries(), juce::StringArray ("My Kick.blro"));

    const auto bytes = contentOf (userFile ("My Kick"));
    // Pins the start of the file format byte for byte, including the tree's type name with its
    // closing zero. A change here means that newly saved files no longer begin like existing ones.
    const unsigned char header[] = { 'B', 'L', 'R', 'O', 1, 0, 0, 0, 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 1, 4 };
    // Makes sure that memcmp does not read past the end of a file that is too short.
    ASSERT_GT (bytes.getSize(), sizeof (header));
    EXPECT_EQ (std::memcmp (bytes.getData(), header, sizeof (header)), 0);

    const auto tree = readFile (userFile ("My Kick"));
    EXPECT_EQ (tree["name"].toString(), "My Kick");
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (tree.getNumChildren(), parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        EXPECT_EQ (tree.getChild (i)["id"].toString(), ranged->paramID);
        // The value is stored as a double. Going from float to double and back loses nothing, so
        // exact equality is the right check.
        EXPECT_EQ ((float) (double) tree.getChild (i)["value"], value (ranged->paramID.toRawUTF8()));
    }
}

TEST_F (PresetManagerTest, aSavedPresetLoadsBackItsValues)
{
    start();
    set ("threshold", -9.5f);
    set ("bandMode", 0.0f);
    set ("muteBand2", 1.0f);
    manager().saveUserPreset ("Round Trip");

    // Moves the values away from the saved ones first; without this the last load could do nothing
    // and still pass.
    manager().loadPreset ("Init");
    ASSERT_FLOAT_EQ (value ("threshold"), 0.0f);
    manager().loadPreset ("Round Trip");
    EXPECT_NEAR (value ("threshold"), -9.5f, 1e-4f);
    EXPECT_EQ (value ("bandMode"), 0.0f);
    EXPECT_EQ (value ("muteBand2"), 1.0f);
}

TEST_F (PresetManagerTest, aSavedPresetRecordsTheProjectVersion)
{
    start();
    ASSERT_TRUE (manager().saveUserPreset ("Versioned"));

    const auto tree = readFile (userFile ("Versioned"));
    EXPECT_EQ (tree["pluginVersion"].toString(), BELRO_PROJECT_VERSION);
}

TEST_F (PresetManagerTest, savingOverAUserPresetReplacesIt)
{
    start();
    set ("air", 10.0f);
    manager().saveUserPreset ("Twice");
    set ("air", 90.0f);
    EXPECT_TRUE (manager().saveUserPreset ("Twice"));

    EXPECT_EQ (userFolderEntries(), juce::StringArray ("Twice.blro"));
    // Again moves the value away, so that the 90 checked below can only come from the file, and
    // from its second version.
    set ("air", 0.0f);
    manager().loadPreset ("Twice");
    EXPECT_NEAR (value ("air"), 90.0f, 1e-4f);
}

TEST_F (PresetManagerTest, aSaveWouldReplaceExactlyAnExistingUserPresetOfTheTrimmedName)
{
    start();
    EXPECT_FALSE (manager().hasUserPreset ("Kick"));
    ASSERT_TRUE (manager().saveUserPreset ("Kick"));

    EXPECT_TRUE (manager().hasUserPreset ("Kick"));
    EXPECT_TRUE (manager().hasUserPreset ("  Kick "));
    EXPECT_FALSE (manager().hasUserPreset ("Kick 2"));
    EXPECT_FALSE (manager().hasUserPreset ("Squash")) << "a factory name is refused, not replaced";
    // Even with such a file on disk the answer stays false, because a factory name hides the user
    // file and a save under it is refused anyway.
    writePreset (userFile ("Squash"), "Squash", 1.0f);
    EXPECT_FALSE (manager().hasUserPreset ("Squash"));
}

// One refused name, as UTF-8 bytes, with the reason the manager must give for it.
struct RefusedCase
{
    const char* name;
    belro::PresetNameProblem problem;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// RefusedCase. Without it a failing case would be printed as the raw bytes of the struct instead
// of the name.
void PrintTo (const RefusedCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class RefusedName : public PresetManagerTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P (RefusedName, writesNothingKeepsTheCurrentPresetAndSaysWhy)
{
    start();
    // Some cases hold characters outside ASCII, which must be decoded as UTF-8 rather than passed
    // to the plain string constructor.
    const auto name = juce::String::fromUTF8 (GetParam().name);
    EXPECT_EQ (manager().checkUserPresetName (name), GetParam().problem);
    // The check and the save are tested together because they have to agree: a name with a
    // reported problem must also be refused when saved.
    EXPECT_FALSE (manager().saveUserPreset (name));

    EXPECT_TRUE (userFolderEntries().isEmpty()) << userFolderEntries().joinIntoString (", ").toStdString();
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    EXPECT_EQ (changes, 0);
}

using Problem = belro::PresetNameProblem;
// Names are judged after trimming, so "   " counts as empty and " Init " as a factory name. Device
// names match in any case and by the part before the dot, without spaces at its end: "Nul.txt" and
// "aux .x" are both refused. The escapes in the COM and LPT cases are superscript digits, and the
// one after "c1" is a control character above the ASCII range.
INSTANTIATE_TEST_SUITE_P (PresetManager,
                          RefusedName,
                          ::testing::Values (RefusedCase { "", Problem::empty },
                                             RefusedCase { "   ", Problem::empty },
                                             RefusedCase { "Init", Problem::factoryName },
                                             RefusedCase { " Init ", Problem::factoryName },
                                             RefusedCase { "808 Squasher", Problem::factoryName },
                                             RefusedCase { "a/b", Problem::forbiddenCharacter },
                                             RefusedCase { "/", Problem::forbiddenCharacter },
                                             RefusedCase { "a\\b", Problem::forbiddenCharacter },
                                             RefusedCase { ".", Problem::folderName },
                                             RefusedCase { "..", Problem::folderName },
                                             RefusedCase { " .. ", Problem::folderName },
                                             RefusedCase { "tab\tinside", Problem::controlCharacter },
                                             RefusedCase { "line\nbreak", Problem::controlCharacter },
                                             RefusedCase { "bell\x07", Problem::controlCharacter },
                                             RefusedCase { "delete\x7f", Problem::controlCharacter },
                                             RefusedCase { "c1\xc2\x85", Problem::controlCharacter },
                                             RefusedCase { "a<b", Problem::forbiddenCharacter },
                                             RefusedCase { "a>b", Problem::forbiddenCharacter },
                                             RefusedCase { "a:b", Problem::forbiddenCharacter },
                                             RefusedCase { "say \"hi\"", Problem::forbiddenCharacter },
                                             RefusedCase { "a|b", Problem::forbiddenCharacter },
                                             RefusedCase { "why?", Problem::forbiddenCharacter },
                                             RefusedCase { "star*", Problem::forbiddenCharacter },
                                             RefusedCase { "CON", Problem::deviceName },
                                             RefusedCase { "con", Problem::deviceName },
                                             RefusedCase { "Nul.txt", Problem::deviceName },
                                             RefusedCase { "aux .x", Problem::deviceName },
                                             RefusedCase { "PRN", Problem::deviceName },
                                             RefusedCase { "COM1", Problem::deviceName },
                                             RefusedCase { "lpt9", Problem::deviceName },
                                             RefusedCase { "COM0", Problem::deviceName },
                                             RefusedCase { "COM\xc2\xb9", Problem::deviceName },
                                             RefusedCase { "LPT\xc2\xb3", Problem::deviceName }));

TEST_F (PresetManagerTest, theForbiddenCharacterFoundIsTheFirstOne)
{
    // The colon comes before the slash, so the colon is returned. Control characters count here
    // too, as the tab in the next line shows, and 0 means that nothing was found. No processor is
    // needed, as this is a free function.
    EXPECT_EQ (belro::findForbiddenCharacter ("Kick: hard/soft"), (juce::juce_wchar) ':');
    EXPECT_EQ (belro::findForbiddenCharacter ("tab\there?"), (juce::juce_wchar) '\t');
    EXPECT_EQ (belro::findForbiddenCharacter ("Kick & Snare (soft)"), (juce::juce_wchar) 0);
}

class AcceptedName : public PresetManagerTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (AcceptedName, isSavedListedAndLoadedUnderThatName)
{
    start();
    const auto name = juce::String::fromUTF8 (GetParam());
    set ("air", 55.0f);
    EXPECT_EQ (manager().checkUserPresetName (name), belro::PresetNameProblem::none);
    EXPECT_TRUE (manager().saveUserPreset (name));

    EXPECT_EQ (manager().getCurrentPresetName(), name);
    // The name must come back exactly as given, including for ".hidden", so the listing may not
    // skip files that the system treats as hidden.
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray (name));

    set ("air", 0.0f);
    manager().loadPreset (name);
    EXPECT_NEAR (value ("air"), 55.0f, 1e-4f);
}

// Many of these are near misses of refused names: "init" differs from "Init" only in case,
// "CONSOLE" and "COM10" merely begin like device names, and "..." is one dot longer than a folder
// name.
INSTANTIATE_TEST_SUITE_P (PresetManager, AcceptedName, ::testing::Values ("init", "808 squasher", "Init 2", "CONSOLE", "COM10", "a.b", "...", ".hidden", "Caf\xc3\xa9 Kick", "Kick & Snare (soft)", "100% wet", "x-y_z"));

// Lets the file system refuse writes beyond a size, as a full disk would; restores everything after.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is set, because a write beyond the limit raises
    // SIGXFSZ, which ends the process by default. When it is ignored, the write fails with an
    // error the code can handle. The limit holds for the whole process, so keep the object's scope
    // small.
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        // Only the soft limit is lowered. The hard limit stays as it was, which is what allows an
        // ordinary process to raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    // Undoes the steps in reverse: the limit is lifted while the signal is still ignored, so no
    // write in between can end the process.
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

class FailingWrite : public PresetManagerTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (FailingWrite, leavesTheOldPresetAsItWasAndNothingBehind)
{
    start();
    set ("air", 10.0f);
    manager().saveUserPreset ("Keep");
    // Makes Init the current preset, so that a failed save which still switched to "Keep" would
    // show in the name.
    manager().loadPreset ("Init");
    changes = 0;
    const auto before = contentOf (userFile ("Keep"));

    // Differs from the stored 10, so an overwrite that got through, even in part, changes the
    // bytes compared below.
    set ("air", 90.0f);
    {
        // The inner block ends the limit before the remaining checks, so that any output they
        // write is not cut off.
        FileSizeLimit limit ((rlim_t) GetParam());
        EXPECT_FALSE (manager().saveUserPreset ("Keep"));
    }

    EXPECT_EQ (contentOf (userFile ("Keep")), before);
    // Exactly one entry means that the failed save left no temporary file beside the preset.
    EXPECT_EQ (userFolderEntries(), juce::StringArray ("Keep.blro"));
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    EXPECT_EQ (changes, 0);
}

// No byte at all, and a write cut short part-way.
INSTANTIATE_TEST_SUITE_P (PresetManager, FailingWrite, ::testing::Values (0, 100), [] (const auto& info)
                          { return "limitedTo" + std::to_string (info.param) + "Bytes"; });

TEST_F (PresetManagerTest, loadingAFactoryPresetResetsTheOffSwitches)
{
    start();
    // Switched on first, so that the zeros below come from the load and not from the defaults.
    for (auto* id : { "offParam1", "offParam2", "offParam3" })
        set (id, 1.0f);

    manager().loadPreset ("Clean Mud");
    for (auto* id : { "offParam1", "offParam2", "offParam3" })
        EXPECT_EQ (value (id), 0.0f) << id;
    EXPECT_EQ (manager().getCurrentPresetName(), "Clean Mud");
    EXPECT_EQ (changes, 1);
}

TEST_F (PresetManagerTest, addPunchAndFlavourLoadsItsSettings)
{
    start();
    // Both modes start at the opposite of what the preset holds; a load that skipped them would
    // fail the two exact checks.
    set ("bandMode", 0.0f);
    set ("clipMode", 0.0f);
    manager().loadPreset ("Add Punch & Flavour");

    EXPECT_EQ (value ("bandMode"), 1.0f) << "single band";
    EXPECT_EQ (value ("clipMode"), 1.0f) << "soft clipper";
    EXPECT_NEAR (value ("threshold"), 0.0f, 0.005f);
    EXPECT_NEAR (value ("air"), 22.0f, 0.5f);
    EXPECT_NEAR (value ("presence"), 28.0f, 0.5f);
    EXPECT_NEAR (value ("nyc"), 0.2f, 0.005f);
    EXPECT_NEAR (value ("transSingle"), 0.34f, 0.005f);
    EXPECT_NEAR (value ("lenSingle"), -0.78f, 0.005f);
}

TEST_F (PresetManagerTest, hihatClarityRaisesTheInputGainAndTheNextFactoryPresetReturnsIt)
{
    start();
    manager().loadPreset ("Hihat Clarity");
    EXPECT_NEAR (value ("inputGain"), 8.51f, 0.005f);
    manager().loadPreset ("Hat Snap");
    // The gain from the previous preset must not linger: 8.51 goes back to exactly 0 when another
    // factory preset is loaded.
    EXPECT_EQ (value ("inputGain"), 0.0f);
}

TEST_F (PresetManagerTest, initReturnsEveryParameterToItsDefault)
{
    start();
    manager().loadPreset ("Drum Ambience");
    // Bypass starts at 1, as the test of a new manager shows, so 0 moves it off its default before
    // Init is loaded.
    set ("bypass", 0.0f);
    manager().loadPreset ("Init");

    for (auto* parameter : processor->getParameters())
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);
}

TEST_F (PresetManagerTest, storedValuesAreClampedToTheParameterRanges)
{
    start();
    // Traced through the load, 250 is cut to 100, -80 is raised to -50, and 0.7 goes to the nearer
    // switch position, 1. Comparisons with a NaN are false, so clamping alone would let it
    // through; it needs a case of its own and ends up at the default.
    ASSERT_TRUE (belro::writePresetFile (userFile ("Wild"), belro::createPresetTree ("Wild", "1.0.0", { { "air", 250.0f }, { "threshold", -80.0f }, { "clipMode", 0.7f }, { "mix", std::nanf ("") } })));
    manager().loadPreset ("Wild");

    EXPECT_EQ (value ("air"), 100.0f);
    EXPECT_EQ (value ("threshold"), -50.0f);
    EXPECT_EQ (value ("clipMode"), 1.0f);
    EXPECT_EQ (value ("mix"), 1.0f) << "not a number falls back to the default";
}

TEST_F (PresetManagerTest, deletingTheCurrentUserPresetShowsInitAndKeepsTheSound)
{
    start();
    set ("air", 40.0f);
    manager().saveUserPreset ("Mine");
    changes = 0;

    manager().deleteUserPreset ("Mine");
    EXPECT_FALSE (userFile ("Mine").exists());
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    // Only the displayed name falls back to Init. The parameters keep their values, so the name
    // and the sound differ from here on.
    EXPECT_NEAR (value ("air"), 40.0f, 1e-4f);
    EXPECT_EQ (changes, 1);
}

TEST_F (PresetManagerTest, aDeletedPresetGoesToTheTrashAndCanBeRestored)
{
    // Where a desktop keeps its trash; JUCE moves files there when the folder exists.
    const auto trash = home.getFolder().getChildFile (".local/share/Trash/files");
    // The folder has to exist before the delete, since its presence decides between moving the
    // file to the trash and erasing it.
    ASSERT_TRUE (trash.createDirectory());
    start();
    set ("air", 40.0f);
    manager().saveUserPreset ("Mine");
    const auto saved = contentOf (userFile ("Mine"));

    manager().deleteUserPreset ("Mine");
    EXPECT_FALSE (userFile ("Mine").exists());
    EXPECT_TRUE (manager().getUserPresetNames().isEmpty());
    EXPECT_EQ (contentOf (trash.getChildFile ("Mine.blro")), saved);

    // A second preset of the same name gets its own place in the trash.
    manager().saveUserPreset ("Mine");
    manager().deleteUserPreset ("Mine");
    EXPECT_EQ (trash.getNumberOfChildFiles (juce::File::findFiles, "Mine*.blro"), 2);

    // Moving the file back by hand is enough to load it again; no rescan is needed in between.
    ASSERT_TRUE (trash.getChildFile ("Mine.blro").moveFileTo (userFile ("Mine")));
    manager().loadPreset ("Mine");
    EXPECT_EQ (manager().getCurrentPresetName(), "Mine");
    EXPECT_NEAR (value ("air"), 40.0f, 1e-4f);
}

TEST_F (PresetManagerTest, aDeletedPresetGoesToATrashMadeForItWhenThereIsNoneYet)
{
    start();
    manager().saveUserPreset ("Mine");
    const auto trash = home.getFolder().getChildFile (".local/share/Trash");
    ASSERT_FALSE (trash.exists());

    EXPECT_TRUE (manager().deleteUserPreset ("Mine"));
    EXPECT_FALSE (userFile ("Mine").exists());
    EXPECT_TRUE (userFolderEntries().isEmpty());
    EXPECT_TRUE (trash.getChildFile ("files/Mine.blro").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Mine.blro.trashinfo").existsAsFile());
}

TEST_F (PresetManagerTest, deletingAnotherUserPresetKeepsTheCurrentName)
{
    start();
    manager().saveUserPreset ("Other");
    // Saving makes a preset current, so "Mine" must be saved last for "Other" to be the one that
    // is not current.
    manager().saveUserPreset ("Mine");
    manager().deleteUserPreset ("Other");

    EXPECT_EQ (manager().getCurrentPresetName(), "Mine");
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ("Mine"));
}

TEST_F (PresetManagerTest, aFactoryNameCannotBeDeleted)
{
    start();
    // With a user file of the same name on disk, the delete has something it could wrongly remove.
    // Both this file and the factory file must survive.
    writePreset (userFile ("Squash"), "Squash", 3.0f);
    manager().deleteUserPreset ("Squash");

    EXPECT_TRUE (userFile ("Squash").existsAsFile());
    EXPECT_TRUE (factoryFile ("squash.blro").existsAsFile());
    EXPECT_EQ (changes, 0);
}

TEST_F (PresetManagerTest, rescanKeepsTheCurrentNameAndTellsTheEditor)
{
    start();
    manager().saveUserPreset ("Current");
    ASSERT_TRUE (userFile ("Current").deleteFile());
    changes = 0;

    manager().rescan();
    // The file is gone, yet the name stays: a rescan refreshes the lists but does not choose
    // another preset. The editor is still told, since the lists may have changed.
    EXPECT_EQ (manager().getCurrentPresetName(), "Current");
    EXPECT_EQ (changes, 1);
}

TEST_F (PresetManagerTest, rescanRecreatesDeletedFolders)
{
    start();
    ASSERT_TRUE (belro::getPresetRoot().deleteRecursively());
    manager().rescan();

    EXPECT_TRUE (belro::getUserFolder().isDirectory());
    // Removing the root took the factory files with it, so finding 30 again shows that rescan
    // wrote the whole bank anew. The name list has one more entry because Init has no file.
    EXPECT_EQ (belro::getFactoryFolder().getNumberOfChildFiles (juce::File::findFiles, "*.blro"), 30);
    EXPECT_EQ (manager().getFactoryNames().size(), 31);
}

TEST_F (PresetManagerTest, aPresetLoadReachesTheAudioThreadAtTheNextBlock)
{
    start();
    constexpr int blockSize = 256;
    processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    // Fills the buffer with fresh noise between -0.5 and 0.5 before each block, because the
    // processor writes its output into the same buffer.
    auto process = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        processor->processBlock (buffer, midi);
    };

    process();
    // A reference to the processor's own snapshot, so the checks below see each later update
    // without fetching it again.
    const auto& snapshot = processor->snapshot;
    ASSERT_FALSE (snapshot.multiBand.load());

    manager().loadPreset ("808 Squasher");
    EXPECT_FALSE (snapshot.multiBand.load()) << "nothing changes before the next block";
    // This block is what carries the loaded values over into the snapshot; the checks after it
    // would still see the old state without it.
    process();
    EXPECT_TRUE (snapshot.multiBand.load());
    EXPECT_NEAR (snapshot.threshold.load(), -11.58f, 0.005f);
    EXPECT_NEAR (snapshot.transBand[0], -0.45f, 0.005f);
    EXPECT_NEAR (snapshot.lenBand[2], -1.0f, 0.005f);
    EXPECT_NEAR (snapshot.xoverLow, 351.9f, 0.05f);
    EXPECT_NEAR (snapshot.nyc, 0.1f, 0.005f);
    EXPECT_EQ (snapshot.softClip, 1);

    // The second preset switches the band mode and the clipper back the other way, so both
    // directions of the change are covered.
    manager().loadPreset ("Make Me a HiHat");
    process();
    EXPECT_FALSE (snapshot.multiBand.load());
    EXPECT_NEAR (snapshot.transSingle, -1.0f, 0.005f);
    EXPECT_NEAR (snapshot.air, 100.0f, 0.5f);
    EXPECT_EQ (snapshot.softClip, 0);

    // The buffer now holds the output of the last block. The assertion stops at the first sample
    // that is infinite or not a number instead of reporting hundreds of them.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}
} // namespace
