/*
 * Turns each row of a table of constants into one preset file in a target folder. A row is
 * expanded by storedValues into id and value pairs, built into a tree, given two more properties
 * and written, with the rows handled in table order. Most values come from the row, some are the
 * same for the whole bank, and two are looked up by the preset's name, so a name is also a key.
 * The first failed write ends the run, and files written before it stay in the folder.
 */
#include "presets/PresetFile.h"

#include <iostream>

namespace
{
// One authoring run for the whole bank, so regenerating changes no byte.
constexpr auto authoringTime = "2026-12-22T04:00:00.000Z";

// The number itself is stored in the file as "bandMode", so these values are part of the file
// format: renumbering them changes what each regenerated preset means.
enum Mode
{
    // A multi row may still carry values for the single band, as "Beefy Snare" does with 0.22 and
    // 0.96. They are stored whatever the mode.
    multi = 0,
    // The same holds the other way round: "Sausage of The Year" is single, yet its -0.04 for the
    // third band is written too.
    single = 1
};

// Stored by its number as "clipMode", so the values must stay as they are, just like those of
// Mode.
enum Clip
{
    limiter = 0,
    softClip = 1
};

// The table fills these members by position. The floats all have the same type, so swapping two of
// them here, or two columns there, still compiles and silently exchanges their values in the
// files.
struct FactoryPreset
{
    // Also compared as exact text in soloesTopBand and inputGainOf: renaming a preset listed there
    // without changing the function drops its solo or its input gain.
    const char* name;
    // Spelled out for each row, not derived from the name, and must be unique within the table,
    // because a second row with the same file name would write to the same path.
    const char* fileName;
    Mode mode;
    Clip clip;
    // Stored without scaling, and the scales differ: nyc is a fraction, at most 0.29 in the table,
    // while air and presence go up to 100. In each row xoverLow is below xoverHigh.
    float threshold, nyc, air, presence, xoverLow, xoverHigh;
    float transSingle, lenSingle;
    // Index 0 is stored as band 1, index 1 as band 2 and index 2 as band 3.
    float trans[3], len[3];
};

// clang-format off
const FactoryPreset bank[] = {
    { "808 Squasher",        "808-squasher.blro",        multi,  softClip, -11.58f, 0.10f,   0,   0,  351.9f, 3347.6f,  0.00f,  0.00f, { -0.45f,  0.00f,  0.35f }, {  1.00f, -1.00f, -1.00f } },
    { "Add Body",            "add-body.blro",            multi,  limiter,    0.00f, 0.10f,   9,   6,  182.7f, 2942.8f,  0.00f,  0.00f, { -1.00f,  0.00f, -1.00f }, { -1.00f,  1.00f, -1.00f } },
    { "Add Drag",            "add-drag.blro",            multi,  softClip,   0.00f, 0.03f,   0,   0, 2126.2f, 8205.3f,  0.00f,  0.00f, {  0.00f,  0.00f,  0.20f }, { -0.44f,  0.61f, -0.28f } },
    { "Add Punch & Flavour", "add-punch-flavour.blro",   single, softClip,   0.00f, 0.20f,  22,  28,  800.0f, 8000.0f,  0.34f, -0.78f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Beefy Snare",         "beefy-snare.blro",         multi,  limiter,   -2.17f, 0.22f,   9,   2,  153.6f, 4005.0f,  0.22f,  0.96f, { -1.00f,  0.59f,  0.42f }, { -1.00f,  0.36f,  0.29f } },
    { "Boom Low, Snap Top",  "boom-low-snap-top.blro",   multi,  softClip,   0.00f, 0.05f,   8,   0,  227.3f, 8000.0f,  0.00f,  0.82f, {  0.00f,  0.10f,  0.07f }, {  1.00f, -0.52f, -0.66f } },
    { "Brightness Slap",     "brightness-slap.blro",     multi,  limiter,    0.00f, 0.00f,   0,   7, 2926.3f, 8000.0f,  0.00f,  0.00f, { -1.00f,  0.48f, -0.04f }, { -1.00f, -1.00f,  0.47f } },
    { "Clean & Controlled",  "clean-controlled.blro",    multi,  limiter,   -6.17f, 0.00f,   0,   7,  551.0f, 3347.6f,  0.00f,  0.00f, { -0.52f, -0.22f,  0.32f }, { -0.60f,  0.78f,  0.81f } },
    { "Clean Lows",          "clean-lows.blro",          multi,  limiter,   -2.17f, 0.22f,   9,   2,  336.5f, 4005.0f,  0.22f,  0.96f, { -1.00f,  0.59f,  0.42f }, { -1.00f, -0.49f, -0.47f } },
    { "Clean Mud",           "clean-mud.blro",           multi,  softClip,  -7.64f, 0.00f,  13,   6,  172.7f,  465.7f,  0.00f,  0.00f, { -0.35f, -1.00f,  0.00f }, { -0.40f, -1.00f,  0.00f } },
    { "Crispy & Crunchy",    "crispy-crunchy.blro",      single, softClip,  -5.68f, 0.00f,  10,   8,   50.0f, 8000.0f,  0.60f, -1.00f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Drum Ambience",       "drum-ambience.blro",       multi,  limiter,  -19.03f, 0.07f,   6,  20,  409.4f, 5124.8f,  0.00f,  0.00f, { -1.00f, -1.00f, -1.00f }, { -1.00f,  1.00f,  0.40f } },
    { "Drum Flow",           "drum-flow.blro",           multi,  softClip,  -7.60f, 0.03f,   0,   0,  255.7f, 1097.6f,  0.00f,  0.00f, {  1.00f, -1.00f,  0.39f }, { -1.00f,  0.63f,  1.00f } },
    { "Elongate Hats",       "elongate-hats.blro",       multi,  softClip,  -9.08f, 0.02f,   0,   0,  255.7f, 4005.0f,  0.00f,  0.00f, {  0.70f,  0.16f,  0.25f }, {  1.00f,  0.63f,  0.84f } },
    { "Hat Snap",            "hat-snap.blro",            multi,  limiter,   -1.28f, 0.07f,   6,   0,  409.4f, 2942.8f,  0.00f,  0.00f, { -1.00f,  0.44f,  0.61f }, { -1.00f, -0.53f, -1.00f } },
    { "Hihat Clarity",       "hihat-clarity.blro",       multi,  limiter,   -3.92f, 0.00f,  51, 100,  190.0f, 3580.4f,  0.00f,  0.00f, {  0.00f,  0.63f,  0.00f }, {  0.00f, -1.00f, -1.00f } },
    { "Increase Body",       "increase-body.blro",       single, limiter,   -2.10f, 0.14f,   0,   0,  800.0f, 8000.0f, -1.00f,  1.00f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Increase Dynamics",   "increase-dynamics.blro",   single, limiter,   -2.10f, 0.00f,   0,   0,  800.0f, 8000.0f,  1.00f, -1.00f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Knock Dynamic",       "knock-dynamic.blro",       multi,  softClip,  -9.08f, 0.00f,   0,   0,  254.3f, 4005.0f,  0.00f,  0.00f, {  0.70f,  0.16f,  0.29f }, {  1.00f, -0.28f, -0.83f } },
    { "Loud, Long, Bright",  "loud-long-bright.blro",    single, softClip,  -3.29f, 0.11f,  12,   0,  800.0f, 8000.0f,  0.67f,  0.70f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Lowend Enhancer",     "lowend-enhancer.blro",     multi,  softClip,  -4.61f, 0.22f,   9,   2,  465.7f, 5481.3f,  0.22f,  0.96f, {  0.52f,  0.42f,  0.17f }, {  1.00f, -0.45f, -0.42f } },
    { "Lows Go Boom",        "lows-go-boom.blro",        multi,  limiter,   -4.22f, 0.00f,   0,   0,  192.1f,  689.4f,  0.00f,  0.00f, {  0.50f,  0.09f, -1.00f }, {  1.00f, -1.00f, -1.00f } },
    { "Make Me a HiHat",     "make-me-a-hihat.blro",     single, limiter,   -5.86f, 0.00f, 100, 100,  800.0f, 8000.0f, -1.00f, -0.58f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Multislap",           "multislap.blro",           multi,  softClip,  -4.63f, 0.00f,   9,   2,  463.1f, 5481.3f,  0.22f,  0.96f, { -0.61f,  0.68f, -0.04f }, { -1.00f, -0.37f, -0.34f } },
    { "Sausage of The Year", "sausage-of-the-year.blro", single, softClip,  -9.58f, 0.29f,  13,  15,  800.0f, 8000.0f,  0.00f,  1.00f, {  0.00f,  0.00f, -0.04f }, {  0.00f,  0.00f,  0.00f } },
    { "Shaker Maker",        "shaker-maker.blro",        multi,  limiter,   -5.86f, 0.00f, 100, 100,  357.9f, 2630.8f, -1.00f, -0.58f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Snappy Snare",        "snappy-snare.blro",        single, softClip,  -3.29f, 0.00f,  12,   0,  800.0f, 8000.0f,  0.57f, -1.00f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Soft to Trappy",      "soft-to-trappy.blro",      single, softClip,  -6.25f, 0.12f,   8,   9,  800.0f, 8000.0f,  0.54f, -0.34f, {  0.00f,  0.00f,  0.00f }, {  0.00f,  0.00f,  0.00f } },
    { "Squash",              "squash.blro",              multi,  limiter,   -4.22f, 0.18f,  34,  26,  192.1f,  685.5f,  0.00f,  0.00f, {  1.00f, -1.00f, -1.00f }, { -1.00f, -1.00f, -1.00f } },
    { "Top Enhancement",     "top-enhancement.blro",     multi,  limiter,   -6.17f, 0.00f,   2,   7,  523.9f, 6820.1f,  0.00f,  0.00f, { -0.51f,  0.56f,  0.58f }, { -0.63f, -0.25f, -0.65f } },
};
// clang-format on

bool soloesTopBand (const juce::String& name)
{
    // The mode plays no part: "Shaker Maker" is a multi row and the other two are single, but all
    // three get 1 for "soloBand3".
    return name == "Shaker Maker" || name == "Snappy Snare" || name == "Soft to Trappy";
}

float inputGainOf (const juce::String& name)
{
    // Stored as it stands, so "Hihat Clarity" gets 8.5149 and each other preset gets 0.
    return name == "Hihat Clarity" ? 8.5149f : 0.0f;
}

// The children in the bank's fixed order; the three "offParam" switches are not stored.
std::vector<std::pair<juce::String, float>> storedValues (const FactoryPreset& p)
{
    // The order is neither alphabetical nor that of the struct (xoverHigh comes before xoverLow),
    // so sorting the list would change the order handed to the tree. The ids are plain strings
    // that the compiler can't check against the plug-in's parameters.
    return {
        { "air", p.air },
        { "bypass", 1.0f },
        { "xoverHigh", p.xoverHigh },
        { "xoverLow", p.xoverLow },
        { "inputGain", inputGainOf (p.name) },
        { "clipMode", (float) p.clip },
        { "lenBand1", p.len[0] },
        { "lenBand2", p.len[1] },
        { "lenBand3", p.len[2] },
        { "lenSingle", p.lenSingle },
        { "mix", 1.0f },
        { "muteBand1", 0.0f },
        { "muteBand2", 0.0f },
        { "muteBand3", 0.0f },
        { "nyc", p.nyc },
        { "outputGain", 0.0f },
        { "presence", p.presence },
        { "bandMode", (float) p.mode },
        { "soloBand1", 0.0f },
        { "soloBand2", 0.0f },
        { "soloBand3", soloesTopBand (p.name) ? 1.0f : 0.0f },
        { "threshold", p.threshold },
        { "transBand1", p.trans[0] },
        { "transBand2", p.trans[1] },
        { "transBand3", p.trans[2] },
        { "transSingle", p.transSingle },
    };
}
} // namespace

int main (int argc, char* argv[])
{
    // A relative argument is resolved against the working directory and an absolute one is used as
    // it is. Without an argument the folder set at build time is used.
    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File (BELRO_PRESET_FOLDER));

    // Succeeds if the folder already exists, and creates missing parents too.
    if (! folder.createDirectory())
        return 1;

    for (const auto& preset : bank)
    {
        auto tree = belro::createPresetTree (preset.name, "1.0.0", storedValues (preset));
        // Set after the tree is built, so this constant replaces any earlier value of the property
        // before the file is written. The null argument means that no undo history is kept.
        tree.setProperty ("created", authoringTime, nullptr);
        tree.setProperty ("linearScale", 1, nullptr);

        const auto file = folder.getChildFile (preset.fileName);

        if (! belro::writePresetFile (file, tree))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }

        // Reached only after a successful write, so standard output lists exactly the files
        // written, while errors go to the error stream.
        std::cout << file.getFullPathName() << "\n";
    }

    return 0;
}
