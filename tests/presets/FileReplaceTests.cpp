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
    EXPECT_EQ (events.indexOf ("moved in Mine.blro"), events.size() - 1) << events.joinIntoString (", ");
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
        EXPECT_TRUE (belro::replaceFileAtomically (written, target));
        EXPECT_FALSE (DirectoryWatch::wasEverMissing (watch.takeEvents(), "target"));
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
