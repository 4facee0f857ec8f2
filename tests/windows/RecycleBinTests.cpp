// Deleting a user preset on Windows: into the Recycle Bin, or, where the file's volume has none,
// nowhere until the user says so. Wine's bin is the freedesktop trash under XDG_DATA_HOME, so
// scripts/test-windows.sh runs the suite with a bin, and the test that needs none once more with a
// data folder that cannot be created.

#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

namespace
{
/** The items in the Recycle Bin of the volume that holds the file, or -1 where it has none. */
long long itemsInRecycleBinOf (const juce::File& file)
{
    wchar_t volume[MAX_PATH + 1] = {};

    if (! GetVolumePathNameW (file.getFullPathName().toWideCharPointer(), volume, MAX_PATH + 1))
        return -1;

    SHQUERYRBINFO bin {};
    bin.cbSize = sizeof (bin);
    return SUCCEEDED (SHQueryRecycleBinW (volume, &bin)) ? bin.i64NumItems : -1;
}

class RecycleBin : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<BelroAudioProcessor> processor = std::make_unique<BelroAudioProcessor>();
    belro::PresetManager& manager = processor->presetManager;

    static juce::File userFile (const juce::String& name) { return belro::getUserFolder().getChildFile (name + ".blro"); }

    void TearDown() override { userFile ("Mine").deleteFile(); }
};
} // namespace

TEST_F (RecycleBin, aDeletedPresetGoesIntoTheBinOfItsVolume)
{
    const auto before = itemsInRecycleBinOf (belro::getUserFolder());

    if (before < 0)
        GTEST_SKIP() << "the volume of " << belro::getUserFolder().getFullPathName() << " has no Recycle Bin";

    ASSERT_TRUE (manager.saveUserPreset ("Mine"));

    EXPECT_TRUE (manager.deleteUserPreset ("Mine"));
    EXPECT_FALSE (userFile ("Mine").exists());
    EXPECT_FALSE (manager.getUserPresetNames().contains ("Mine"));
    EXPECT_EQ (itemsInRecycleBinOf (belro::getUserFolder()), before + 1);
}

TEST_F (RecycleBin, withoutABinDeletingLeavesThePresetUntilItIsErased)
{
    if (itemsInRecycleBinOf (belro::getUserFolder()) >= 0)
        GTEST_SKIP() << "the volume of " << belro::getUserFolder().getFullPathName() << " has a Recycle Bin";

    ASSERT_TRUE (manager.saveUserPreset ("Mine"));

    EXPECT_FALSE (manager.deleteUserPreset ("Mine"));
    EXPECT_TRUE (userFile ("Mine").existsAsFile());
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");

    manager.eraseUserPreset ("Mine");
    EXPECT_FALSE (userFile ("Mine").exists());
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
}
