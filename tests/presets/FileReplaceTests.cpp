#include "DirectoryWatch.h"
#include "TestHome.h"
#include "presets/FileReplace.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

using belro::test::DirectoryWatch;

namespace
{
class FileReplace : public ::testing::Test
{
protected:
    belro::test::ScopedTemporaryHome home;
    juce::File folder = home.getFolder().getChildFile ("presets");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
};
} // namespace

// The control for the tests below, which find a fault in what the watch does not report: the
// watch reports each kind of change to an entry of the folder, in order.
TEST_F (FileReplace, theWatchReportsEveryChangeToTheFoldersEntries)
{
    DirectoryWatch watch (folder);
    ASSERT_TRUE (watch.isWatching());

    const auto first = folder.getChildFile ("first");
    ASSERT_TRUE (first.create());
    ASSERT_TRUE (first.moveFileTo (folder.getChildFile ("second")));
    ASSERT_TRUE (folder.getChildFile ("second").deleteFile());

    EXPECT_EQ (watch.takeEvents().joinIntoString (", "), "created first, moved away first, moved in second, deleted second");
    EXPECT_TRUE (watch.takeEvents().isEmpty()) << "each event is taken once";
}

// A crash at any moment of a save leaves the old preset or the new one, so the target's name is
// never free: no delete and no move away of it, one move in.
TEST_F (FileReplace, savingOverAPresetReplacesItInOneStep)
{
    const auto target = folder.getChildFile ("Mine.blro");
    ASSERT_TRUE (belro::writePresetFile (target, belro::createPresetTree ("Mine", "1.0.0", { { "air", 10.0f } })));

    DirectoryWatch watch (folder);
    ASSERT_TRUE (watch.isWatching());
    ASSERT_TRUE (belro::writePresetFile (target, belro::createPresetTree ("Mine", "1.0.0", { { "air", 20.0f } })));

    const auto events = watch.takeEvents();
    EXPECT_FALSE (DirectoryWatch::wasEverMissing (events, "Mine.blro")) << events.joinIntoString (", ");
    EXPECT_EQ (events[events.size() - 1], "moved in Mine.blro") << events.joinIntoString (", ");
    juce::FileInputStream in (target);
    EXPECT_EQ ((float) belro::readPresetStream (in).getChildWithProperty ("id", "air").getProperty ("value"), 20.0f);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file is left";
}

TEST_F (FileReplace, replacingPutsTheWrittenFileInTheTargetsPlace)
{
    const auto target = folder.getChildFile ("target");
    const auto written = folder.getChildFile (".written");

    for (const bool targetExists : { false, true })
    {
        if (targetExists)
            ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_TRUE (written.replaceWithText ("new"));

        DirectoryWatch watch (folder);
        ASSERT_TRUE (watch.isWatching());
        EXPECT_TRUE (belro::replaceFileAtomically (written, target));
        const auto events = watch.takeEvents();
        EXPECT_EQ (events, juce::StringArray ("moved away .written", "moved in target")) << events.joinIntoString (", ");
        EXPECT_FALSE (DirectoryWatch::wasEverMissing (events, "target"));
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_FALSE (written.exists());
    }
}

TEST_F (FileReplace, aFailedReplaceLeavesTheTargetAsItWas)
{
    const auto target = folder.getChildFile ("target");
    ASSERT_TRUE (target.replaceWithText ("old"));

    EXPECT_FALSE (belro::replaceFileAtomically (folder.getChildFile ("never-written"), target));
    EXPECT_EQ (target.loadFileAsString(), "old");
}
