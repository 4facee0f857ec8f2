#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace
{
using Values = std::vector<std::pair<juce::String, float>>;

// -14.64 has no exact float form, so it shows whether a value keeps its precise bits on the way
// through; 37.5 and 0 are exact.
const Values someValues { { "air", 37.5f }, { "threshold", -14.64f }, { "bandMode", 0.0f } };

// Uses the real writer, so the bytes include the header.
juce::MemoryBlock toBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    belro::writePresetStream (tree, out);
    return out.getMemoryBlock();
}

// The stream reads the block without copying it, which is fine because the block outlives this
// call.
juce::ValueTree fromBytes (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    return belro::readPresetStream (in);
}

// A preset file built by hand: any magic, any version word, any tree.
juce::MemoryBlock handMade (const char* magic, int version, const juce::ValueTree& tree)
{
    // Bypasses the preset writer so that the header can be wrong. writeInt is little-endian:
    // version 1 becomes 1, 0, 0, 0.
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt (version);
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// The header of a preset, followed by raw tree bytes.
juce::MemoryBlock withHeader (std::initializer_list<int> treeBytes)
{
    // The header is valid here, so a rejection must come from the tree bytes. They are listed as
    // ints so that values such as 0xff need no cast.
    juce::MemoryOutputStream out;
    out.write ("BLRO", 4);
    out.writeInt (1);
    for (auto b : treeBytes)
        out.writeByte ((char) b);
    return out.getMemoryBlock();
}

void appendString (juce::MemoryOutputStream& out, const char* text)
{
    // The added byte is the terminating zero with which JUCE ends strings in a stream.
    out.write (text, std::strlen (text) + 1);
}

struct TemporaryFolder
{
    // The process id keeps test processes that ctest runs in parallel apart.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("belro-presets-" + juce::String (getpid()), "", false);
    // getNonexistentChildFile only picks an unused name; the folder itself is made here.
    TemporaryFolder() { folder.createDirectory(); }
    // Runs at the end of the test's scope, also when a failed ASSERT returns early.
    ~TemporaryFolder() { folder.deleteRecursively(); }
};

TEST (PresetFile, aWrittenFileStartsWithMagicVersionTypeAndFourProperties)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Kick.blro");
    ASSERT_TRUE (belro::writePresetFile (file, belro::createPresetTree ("Kick", "1.0.0", someValues)));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // JUCE writes a count as a length byte followed by that many value bytes, so 1, 4 after the
    // type name means four properties. The comparison ends after the first property's name, ahead
    // of the creation time that differs from run to run.
    const unsigned char expected[] = { 'B', 'L', 'R', 'O', 1, 0, 0, 0, 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 1, 4, 'n', 'a', 'm', 'e', 0 };
    // Keeps memcmp within the bytes that were read.
    ASSERT_GE (bytes.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (bytes.getData(), expected, sizeof (expected)), 0);
}

TEST (PresetFile, aTreeHoldsNamePluginVersionAndCreationTimeThenOneParamPerValue)
{
    const auto before = juce::Time::getCurrentTime().toMilliseconds();
    const auto tree = belro::createPresetTree ("Snare", "1.0.0", someValues);

    ASSERT_EQ (tree.getNumProperties(), 4);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "name");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "plugin");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "pluginVersion");
    EXPECT_EQ (tree.getPropertyName (3).toString(), "created");
    EXPECT_EQ (tree["name"].toString(), "Snare");
    EXPECT_EQ (tree["plugin"].toString(), "Belro");
    EXPECT_EQ (tree["pluginVersion"].toString(), "1.0.0");
    // The clock moves on between the two readings, so the stamp may be up to two seconds away.
    EXPECT_NEAR ((double) juce::Time::fromISO8601 (tree["created"].toString()).toMilliseconds(), (double) before, 2000.0);

    ASSERT_EQ (tree.getNumChildren(), (int) someValues.size());
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_TRUE (child.hasType ("PARAM"));
        ASSERT_EQ (child.getNumProperties(), 2);
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), someValues[(size_t) i].first);
        EXPECT_TRUE (child["value"].isDouble());
        // The expected value is the float widened to double, so -14.64f must be stored as exactly
        // that and not as the double -14.64.
        EXPECT_EQ ((double) child["value"], (double) someValues[(size_t) i].second);
    }
}

TEST (PresetFile, whatIsWrittenReadsBackAsTheSameTree)
{
    const auto tree = belro::createPresetTree ("Round Trip", "1.0.0", someValues);
    const auto read = fromBytes (toBytes (tree));
    ASSERT_TRUE (read.isValid());
    // Compares type, properties and children throughout, including the order of the children.
    EXPECT_TRUE (read.isEquivalentTo (tree));
}

TEST (PresetFile, writingTheSameValuesTwiceDiffersOnlyInTheCreationTime)
{
    auto first = belro::createPresetTree ("Twice", "1.0.0", someValues);
    auto second = belro::createPresetTree ("Twice", "1.0.0", someValues);
    // Until the clock has moved on, so the two trees do differ in their creation times.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (second["created"] == first["created"] && juce::Time::getMillisecondCounter() < deadline)
        second = belro::createPresetTree ("Twice", "1.0.0", someValues);
    ASSERT_NE (second["created"], first["created"]);

    first.setProperty ("created", "", nullptr);
    second.setProperty ("created", "", nullptr);
    EXPECT_EQ (toBytes (first), toBytes (second));
}

TEST (PresetFile, readsFromTheCurrentPositionOfTheStream)
{
    juce::MemoryOutputStream out;
    // Puts 14 bytes in front, the 13 characters and a zero, so the preset starts at position 14. A
    // reader that rewound to the beginning would find no magic there.
    out.writeString ("leading bytes");
    const auto start = out.getPosition();
    belro::writePresetStream (belro::createPresetTree ("Offset", "1.0.0", someValues), out);

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    in.setPosition (start);
    EXPECT_EQ (belro::readPresetStream (in)["name"].toString(), "Offset");
}

TEST (PresetFile, extraRootPropertiesAndReorderedChildrenReadAsValid)
{
    auto tree = belro::createPresetTree ("Shuffled", "1.0.0", someValues);
    tree.setProperty ("linearScale", 1, nullptr);
    // Moves the first child to the end: air, threshold, bandMode becomes threshold, bandMode, air.
    tree.moveChild (0, 2, nullptr);
    tree.appendChild (juce::ValueTree ("SOMETHING_ELSE"), nullptr);
    // Has an id that names no parameter and no value at all. Reading checks the form of the tree,
    // not whether its parameters make sense.
    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "notAParameter", nullptr);
    tree.appendChild (unknown, nullptr);

    const auto read = fromBytes (toBytes (tree));
    ASSERT_TRUE (read.isValid());
    EXPECT_TRUE (read.isEquivalentTo (tree));
}

struct InvalidCase
{
    // Becomes the test's name, so it must be unique and made only of letters and digits.
    const char* what;
    juce::MemoryBlock bytes;
};

class InvalidPresetBytes : public ::testing::TestWithParam<InvalidCase>
{
};

// Must stay below someValues, as objects in one file are initialised in the order they are
// defined. A ValueTree is a handle to shared data, so anyone who changes the tree has to work on
// createCopy.
const auto validTree = belro::createPresetTree ("Valid", "1.0.0", someValues);

// A tree's type is fixed when it is made, so the contents are copied into a new one. Only the type
// then differs from a valid preset.
juce::ValueTree retyped (const char* type)
{
    juce::ValueTree tree (type);
    tree.copyPropertiesAndChildrenFrom (validTree, nullptr);
    return tree;
}

// Each level writes a child count of 1, then a child of type "n" with no properties. The final 0
// is the innermost node's child count; no other node needs more bytes, since its only child is its
// last. Two levels after the root's 0 properties give 1, n, 0, 1, n, 0, 0.
juce::MemoryBlock deeplyNested (int levels)
{
    juce::MemoryOutputStream out;
    out.write ("BLRO", 4);
    out.writeInt (1);
    appendString (out, "BelroPreset");
    out.writeCompressedInt (0);
    for (int i = 0; i < levels; ++i)
    {
        out.writeCompressedInt (1);
        appendString (out, "n");
        out.writeCompressedInt (0);
    }
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

// Well-formed, but with 2004 root properties: the four of a preset and 2000 more. The test with a
// thousand parameters shows that many children, in contrast, are accepted.
juce::MemoryBlock thousandsOfProperties()
{
    auto tree = validTree.createCopy();
    for (int i = 0; i < 2000; ++i)
        tree.setProperty ("p" + juce::String (i), i, nullptr);
    return toBytes (tree);
}

// Also well-formed; only its length, more than the 102400 bytes of padding, sets it apart from a
// valid preset.
juce::MemoryBlock tooLong()
{
    auto tree = validTree.createCopy();
    juce::MemoryBlock padding (100 * 1024, true);
    tree.setProperty ("padding", padding, nullptr);
    return toBytes (tree);
}

TEST_P (InvalidPresetBytes, readAsAnInvalidTree)
{
    EXPECT_FALSE (fromBytes (GetParam().bytes).isValid());
}

// In the forged counts, 4, 0xff, 0xff, 0xff, 0x7f is a four-byte 2147483647, and in 0x81, 1 the
// top bit of the length byte is the sign, giving -1. Version 0x01000000 is written as 0, 0, 0, 1,
// which is a 1 in big-endian order. The reader must turn each case down without trusting such a
// count.
INSTANTIATE_TEST_SUITE_P (
    PresetFile,
    InvalidPresetBytes,
    ::testing::Values (
        InvalidCase { "empty", {} },
        InvalidCase { "threeBytes", juce::MemoryBlock ("BLR", 3) },
        InvalidCase { "magicOnly", juce::MemoryBlock ("BLRO", 4) },
        InvalidCase { "lowerCaseMagic", handMade ("blro", 1, validTree) },
        InvalidCase { "otherMagic", handMade ("BLRX", 1, validTree) },
        InvalidCase { "versionZero", handMade ("BLRO", 0, validTree) },
        InvalidCase { "versionTwo", handMade ("BLRO", 2, validTree) },
        InvalidCase { "versionBigEndian", handMade ("BLRO", 0x01000000, validTree) },
        InvalidCase { "noTree", withHeader ({}) },
        InvalidCase { "lowerCaseType", handMade ("BLRO", 1, retyped ("belroPreset")) },
        InvalidCase { "upperCaseType", handMade ("BLRO", 1, retyped ("BELROPRESET")) },
        InvalidCase { "typeOffByOneLetter", handMade ("BLRO", 1, retyped ("BelroPresat")) },
        InvalidCase { "longerType", handMade ("BLRO", 1, retyped ("BelroPresets")) },
        InvalidCase { "stateTree", handMade ("BLRO", 1, retyped ("PARAMS")) },
        // Forged sizes and counts, each far beyond the bytes that follow.
        InvalidCase { "billionsOfChildren", withHeader ({ 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }) },
        InvalidCase { "billionsOfProperties", withHeader ({ 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 }) },
        InvalidCase { "twoGigabyteBinaryValue", withHeader ({ 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 1, 'x', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 0 }) },
        InvalidCase { "billionsOfArrayElements", withHeader ({ 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 1, 'x', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 }) },
        InvalidCase { "negativeChildCount", withHeader ({ 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 0, 0x81, 1 }) },
        InvalidCase { "malformedUtf8PropertyName", withHeader ({ 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 1, 'n', 0xe0, 0x01, 0, 0, 0 }) },
        InvalidCase { "overlongUtf8StringValue", withHeader ({ 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 1, 'x', 0, 1, 4, 5, 0xc0, 0xaf, 0, 0 }) },
        InvalidCase { "repeatedPropertyName", withHeader ({ 'B', 'e', 'l', 'r', 'o', 'P', 'r', 'e', 's', 'e', 't', 0, 2, 'x', 0, 0, 'x', 0, 0, 0 }) },
        InvalidCase { "thousandsOfRootProperties", thousandsOfProperties() },
        InvalidCase { "truncatedTree", juce::MemoryBlock (toBytes (validTree).getData(), toBytes (validTree).getSize() - 20) },
        InvalidCase { "nestedTenThousandDeep", deeplyNested (10000) },
        InvalidCase { "longerThanAnyPreset", tooLong() }),
    [] (const auto& info)
    { return std::string (info.param.what); });

TEST (PresetFile, aFileThatCannotBeOpenedReadsAsInvalid)
{
    // The file does not exist, so the stream failed to open and has nothing to read.
    juce::FileInputStream in (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("missing", ".blro"));
    EXPECT_FALSE (belro::readPresetStream (in).isValid());
}

// Guards the reader's limits from the other side: they must leave room for far more parameters
// than the three used elsewhere here.
TEST (PresetFile, aTreeWithAThousandParametersReadsAsValid)
{
    Values many;
    for (int i = 0; i < 1000; ++i)
        many.emplace_back ("param" + juce::String (i), (float) i);

    const auto tree = belro::createPresetTree ("Many", "1.0.0", many);
    EXPECT_TRUE (fromBytes (toBytes (tree)).isEquivalentTo (tree));
}

// Built by the same helper as the rejected case with 10000 levels, so it also shows that depth is
// what fails there, not the form of the bytes or the missing properties.
TEST (PresetFile, nestingAsDeepAsARealTreeReadsAsValid)
{
    EXPECT_TRUE (fromBytes (deeplyNested (8)).isValid());
}

TEST (PresetFile, writingOverAnExistingFileReplacesItAndLeavesNothingElse)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Kick.blro");
    ASSERT_TRUE (belro::writePresetFile (file, belro::createPresetTree ("Old", "1.0.0", someValues)));
    ASSERT_TRUE (belro::writePresetFile (file, belro::createPresetTree ("New", "1.0.0", someValues)));

    juce::FileInputStream in (file);
    EXPECT_EQ (belro::readPresetStream (in)["name"].toString(), "New");
    // A count of one shows that the second write reused the name and left no helper file beside
    // it.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (PresetFile, writingIntoAMissingFolderFailsAndCreatesNothing)
{
    TemporaryFolder temp;
    // getChildFile only forms a path, so "absent" does not exist. The writer must report failure
    // rather than create the folder, and the final count of 0 checks that it did not.
    const auto file = temp.folder.getChildFile ("absent").getChildFile ("Kick.blro");
    EXPECT_FALSE (belro::writePresetFile (file, validTree));
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
} // namespace
