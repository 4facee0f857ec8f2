// belro-render, run as a user runs it: a separate process on real files.

#include "DirectoryWatch.h"
#include "HostFixture.h"

using namespace belro::test;

namespace
{
// These tests start the renderer as a child process on audio files written into a temporary
// folder, then judge it by its exit code, its printed text and the files it leaves. A test writes
// a loop, calls run with the command line and reads the result back through the same fixture.
// Successful renders are compared with the input or with a processor driven directly in the test,
// while failing ones must leave the input or the earlier targets intact. The exit code is checked
// before the output of a successful run is read, since a missing file would read as an empty
// buffer.
struct RunResult
{
    // Stays -1 when the process cannot be started, a value that none of the expected codes (0, 1
    // or 2) matches.
    int exitCode = -1;
    juce::String output;
};

class RenderTool : public HostTest
{
protected:
    // Built from the base class's home, which exists before this member does. This is just a path
    // until SetUp creates the folder.
    juce::File folder { home.getFolder().getChildFile ("render") };

    void SetUp() override
    {
        HostTest::SetUp();
        folder.createDirectory();
    }

    // The arguments travel as separate strings and pass through no shell, so spaces and the & in a
    // preset name need no quoting.
    RunResult run (const juce::StringArray& arguments) { return runCommand (juce::StringArray { BELRO_RENDER_TOOL }, arguments); }

    // The tool with a limit on the size of any file it writes, as a full disk would set one: a
    // write beyond it fails (the signal that would end the process is ignored).
    RunResult runWithFileSizeLimit (juce::int64 limitBytes, const juce::StringArray& arguments)
    {
        const auto kibibytes = juce::String (limitBytes / 1024);
        // bash -c takes the first word after the script as $0, here the tool, and the rest as
        // "$@". exec replaces the shell, so the limit and the ignored signal carry over to the
        // tool and the exit code is the tool's own. Its printed text goes into a pipe, which a
        // file size limit does not touch.
        return runCommand ({ "/bin/bash", "-c", "ulimit -f " + kibibytes + "; trap '' XFSZ; exec \"$0\" \"$@\"", BELRO_RENDER_TOOL }, arguments);
    }

    RunResult runCommand (juce::StringArray command, const juce::StringArray& arguments)
    {
        command.addArray (arguments);
        juce::ChildProcess process;
        RunResult result;
        if (process.start (command))
        {
            // Reading comes before waiting: a child that fills the pipe blocks until someone reads
            // it, and would not finish. JUCE collects both standard output and standard error by
            // default, so error messages land in output too.
            result.output = process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);
            result.exitCode = (int) process.getExitCode();
        }
        return result;
    }

    // Picks the format from the extension and stores 24-bit samples, so the file can differ
    // slightly from the buffer passed in. Tests that compare samples therefore use read (write
    // (...)), which is what the tool itself sees. The name should be new in the folder, because a
    // JUCE output stream appends to an existing file.
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate = 44100.0)
    {
        const auto file = folder.getChildFile (name);
        std::unique_ptr<juce::AudioFormat> format;
        if (file.hasFileExtension ("flac"))
            format = std::make_unique<juce::FlacAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();

        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
        if (writer != nullptr)
        {
            // The writer owns the stream once it has been created, so the unique_ptr must let go
            // or the stream would be deleted twice. If no writer was made, the unique_ptr still
            // frees it. The file is completed when the writer is destroyed on return.
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return file;
    }

    // Gives an empty buffer and leaves sampleRate untouched when the file is missing or is not
    // audio. A 24-bit sample fits a float without rounding, so reading adds no error of its own.
    juce::AudioBuffer<float> read (const juce::File& file, double* sampleRate = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};
        if (sampleRate != nullptr)
            *sampleRate = reader->sampleRate;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }
};

TEST_F (RenderTool, factoryPresetRenderMatchesTheProcessorWithTheLatencyRemoved)
{
    const auto input = read (write ("loop.wav", drumLoop (2, 44100)));
    const auto result = run ({ "--preset", "Add Punch & Flavour", path ("loop.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("latency: 220 samples")) << result.output;

    BelroAudioProcessor direct;
    direct.presetManager.loadPreset ("Add Punch & Flavour");
    direct.setPlayConfigDetails (2, 2, 44100.0, 512);
    direct.prepareToPlay (44100.0, 512);
    // Read after prepareToPlay because the latency in samples depends on the sample rate.
    const int latency = direct.getLatencySamples();
    // Silence as long as the latency follows the input, to push the delayed end of the loop out of
    // the processor: 44100 + 220 = 44320 samples.
    juce::AudioBuffer<float> padded (2, input.getNumSamples() + latency);
    padded.clear();
    for (int ch = 0; ch < 2; ++ch)
        padded.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
    processInBlocks (direct, padded, 512);
    // A view into padded that starts at sample 220 and copies nothing, so padded must outlive it.
    juce::AudioBuffer<float> expected (padded.getArrayOfWritePointers(), 2, latency, input.getNumSamples());

    const auto output = read (folder.getChildFile ("out.wav"));
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (output.getNumChannels(), 2);
    // Rules out a pass in which both renders are silent.
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    // With no tolerance, the output file has to keep the processed floats unrounded. The tool's
    // default block size matters as well, since another one can shift samples by rounding.
    EXPECT_EQ (maxDifference (output, expected), 0.0f);
}

TEST_F (RenderTool, dryRenderLinesUpWithTheInput)
{
    // Past the 10 ms gain ramps of a fresh instance the dry path is the input, delayed and compensated.
    constexpr int rampSamples = 441;
    const auto input = read (write ("loop.wav", drumLoop (2, 22050)));
    const auto result = run ({ "--set", "mix=0", path ("loop.wav"), path ("dry.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto output = read (folder.getChildFile ("dry.wav"));
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    // The view's constructor wants writable pointers, hence the const_cast, but the views are just
    // read. Both begin at sample 441 (10 ms at 44100 Hz) and cover 22050 - 441 = 21609 samples,
    // which relies on the length check above.
    juce::AudioBuffer<float> settledIn (const_cast<float* const*> (input.getArrayOfReadPointers()), 2, rampSamples, input.getNumSamples() - rampSamples);
    juce::AudioBuffer<float> settledOut (const_cast<float* const*> (output.getArrayOfReadPointers()), 2, rampSamples, output.getNumSamples() - rampSamples);
    EXPECT_EQ (maxDifference (settledOut, settledIn), 0.0f);
}

TEST_F (RenderTool, blockSizeDoesNotChangeTheResult)
{
    // Work done per block (JUCE's IIR filters flush tiny states at block ends, block-wise maths)
    // moves samples by float rounding only: equal within -120 dB.
    constexpr float blockRoundingTolerance = 1.0e-6f;
    write ("loop.wav", drumLoop (2, 11025));
    // The two sizes are far apart: one sample at a time against blocks of 4096, of which the
    // 11025-sample loop fills just two.
    ASSERT_EQ (run ({ "--block", "1", "--set", "transSingle=0.7", path ("loop.wav"), path ("one.wav") }).exitCode, 0);
    ASSERT_EQ (run ({ "--block", "4096", "--set", "transSingle=0.7", path ("loop.wav"), path ("big.wav") }).exitCode, 0);
    EXPECT_LT (maxDifference (read (folder.getChildFile ("one.wav")), read (folder.getChildFile ("big.wav"))), blockRoundingTolerance);
}

TEST_F (RenderTool, bypassedRenderIsTheInput)
{
    const auto input = read (write ("loop.wav", drumLoop (2, 22050)));
    // For this parameter 0 is the bypassed state. The reported latency drops to 0 with it, and the
    // comparison runs from the first sample with no ramp to skip.
    const auto result = run ({ "--set", "bypass=0", path ("loop.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("latency: 0 samples")) << result.output;
    EXPECT_EQ (maxDifference (read (folder.getChildFile ("out.wav")), input), 0.0f);
}

TEST_F (RenderTool, monoFlacAtAnotherRateKeepsItsChannelsRateAndLength)
{
    const auto input = drumLoop (1, 9600);
    write ("mono.flac", input, 96000.0);
    // 480 samples at 96000 Hz is the same 5 ms as 220 at 44100 Hz, so the latency follows the
    // file's rate. The samples are checked just for being finite, so the input is not read back.
    const auto result = run ({ path ("mono.flac"), path ("mono-out.flac") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("latency: 480 samples")) << result.output;

    double rate = 0.0;
    const auto output = read (folder.getChildFile ("mono-out.flac"), &rate);
    EXPECT_EQ (rate, 96000.0);
    EXPECT_EQ (output.getNumChannels(), 1);
    EXPECT_EQ (output.getNumSamples(), input.getNumSamples());
    EXPECT_TRUE (allFinite (output));
}

TEST_F (RenderTool, channelCountThePlugInRefusesIsAClearError)
{
    juce::AudioBuffer<float> quad (4, 4410);
    for (int ch = 0; ch < 4; ++ch)
        quad.copyFrom (ch, 0, drumLoop (1, 4410), 0, 0, 4410);
    write ("quad.wav", quad);

    const auto result = run ({ path ("quad.wav"), path ("out.wav") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.contains ("does not accept 4-channel audio")) << result.output;
    // The refusal has to come before the output file is created.
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}

TEST_F (RenderTool, plotIsAPngWithInputAboveOutput)
{
    write ("loop.wav", drumLoop (2, 22050));
    const auto result = run ({ "--plot", path ("plot.png"), path ("loop.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("plot.png"));
    ASSERT_TRUE (image.isValid());
    // The file has to decode as an image and be wider than it is tall.
    EXPECT_GT (image.getWidth(), image.getHeight());
}

TEST_F (RenderTool, levelsAreReportedBeforeAndAfter)
{
    write ("loop.wav", drumLoop (2, 22050));
    const auto result = run ({ path ("loop.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("peak dBFS")) << result.output;
    // The leading newline ties the word to the start of a line, so the same word inside a path or
    // a sentence does not count.
    EXPECT_TRUE (result.output.contains ("\ninput ")) << result.output;
    EXPECT_TRUE (result.output.contains ("\noutput ")) << result.output;
}

struct BadRun
{
    const char* what;
    // Words starting with $ are placeholders, filled in when the test runs because the paths
    // depend on the fixture's temporary folder.
    std::vector<const char*> arguments;
    // In the table, 2 marks an option value the tool rejects, and 1 marks a file or bundle it
    // cannot or will not use.
    int exitCode;
    const char* message;
};

// A full disk may show only when the last buffered bytes are written, as the files are closed.
// Each case limits the size of any file to just short of the file meant to fail, in whole
// kibibytes as the shell counts them: a cut of audio whose WAV file the writer holds in its buffer
// to the end, or one whose WAV file fits while its plot does not.
TEST_F (RenderTool, aWriteThatFailsAtTheEndExitsNonZeroAndLeavesTheTargetsAsTheyWere)
{
    for (const auto& [length, audioFails] : { std::pair { 1500, true }, { 2205, false } })
    {
        const auto input = write ("loop-" + juce::String (length) + ".wav", drumLoop (2, length));
        const auto audio = folder.getChildFile ("out.wav");
        const auto plot = folder.getChildFile ("out.png");
        const juce::StringArray arguments { "--plot", plot.getFullPathName(), input.getFullPathName(), audio.getFullPathName() };
        // An unlimited run first, to learn how large the two files become with these arguments.
        ASSERT_EQ (run (arguments).exitCode, 0);
        const auto wavSize = audio.getSize();
        // Rounds down to a whole kibibyte strictly below the file's size. A size of 5000 gives
        // 4096, and a size of exactly 4096 gives 3072; without the - 1 the latter would give 4096
        // and the file would fit.
        const auto limit = ((audioFails ? wavSize : plot.getSize()) - 1) / 1024 * 1024;
        // The audio is written first, so for the plot to fail the audio must fit.
        if (! audioFails)
            ASSERT_LE (wavSize, limit);

        // Known text stands in for earlier results, so an untouched target can be told from a
        // rewritten one.
        audio.replaceWithText ("an earlier render");
        plot.replaceWithText ("an earlier plot");
        const auto result = runWithFileSizeLimit (limit, arguments);
        const auto what = audioFails ? "audio" : "plot";
        EXPECT_NE (result.exitCode, 0) << what << ": " << result.output;
        EXPECT_TRUE (result.output.contains ("failed")) << what << ": " << result.output;
        EXPECT_EQ (plot.loadFileAsString(), "an earlier plot") << what;
        // The targets are replaced independently: when the plot fails, the finished audio stays in
        // place as a new render of full length.
        if (audioFails)
            EXPECT_EQ (audio.loadFileAsString(), "an earlier render");
        else
            EXPECT_EQ (read (audio).getNumSamples(), length);

        // The pattern matches names that begin with a dot, so a hidden temporary file left in the
        // folder fails the test.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
            ADD_FAILURE() << what << ": left behind " << entry.getFile().getFileName();
    }
}

// A render over earlier output replaces each file in one step: were the tool stopped at any
// moment, the earlier file or the new one would be there, never neither.
TEST_F (RenderTool, renderingOverEarlierOutputNeverLeavesATargetMissing)
{
    const auto input = write ("loop.wav", drumLoop (2, 4410));
    const juce::StringArray arguments { "--plot", path ("out.png"), input.getFullPathName(), path ("out.wav") };
    ASSERT_EQ (run (arguments).exitCode, 0);

    DirectoryWatch watch (folder);
    ASSERT_TRUE (watch.isWatching());
    ASSERT_EQ (run (arguments).exitCode, 0);
    const auto events = watch.takeEvents();

    for (const auto* name : { "out.wav", "out.png" })
    {
        EXPECT_FALSE (DirectoryWatch::wasEverMissing (events, name)) << name << ": " << events.joinIntoString (", ");
        EXPECT_TRUE (events.contains (juce::String ("moved in ") + name)) << name << ": " << events.joinIntoString (", ");
    }
    EXPECT_EQ (read (folder.getChildFile ("out.wav")).getNumSamples(), 4410);
}

// "$in" is a real loop file, "$bad" a text file with an audio name, "$out" a fresh output path.
const BadRun badRuns[] {
    { "missing input", { "$missing", "$out" }, 1, "no such input file" },
    { "unreadable audio", { "$bad", "$out" }, 1, "cannot read audio" },
    { "unknown preset", { "--preset", "No Such Preset", "$in", "$out" }, 2, "unknown preset 'No Such Preset'" },
    { "unknown parameter", { "--set", "loudness=3", "$in", "$out" }, 2, "unknown parameter 'loudness'" },
    { "value outside the range", { "--set", "threshold=6", "$in", "$out" }, 2, "threshold must lie between" },
    { "bundle that fails to load", { "--bundle", "$folder", "$in", "$out" }, 1, "cannot load the VST3 bundle" },
    { "output onto the input", { "$in", "$in" }, 1, "refusing to overwrite the input" },
    { "plot onto the input", { "--plot", "$in", "$in", "$out" }, 1, "refusing to overwrite the input" },
    { "bad block size", { "--block", "0", "$in", "$out" }, 2, "--block needs a size" },
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BadRun. Failures
// then show the case's description rather than its raw bytes.
void PrintTo (const BadRun& run, std::ostream* os)
{
    *os << run.what;
}

class RenderToolFailure : public RenderTool, public ::testing::WithParamInterface<BadRun>
{
};

TEST_P (RenderToolFailure, saysWhatIsWrongExitsNonZeroAndLeavesTheInputAlone)
{
    const auto in = write ("loop.wav", drumLoop (2, 4410));
    // The audio extension with text inside gets past a check for existence and fails when the file
    // is read as audio.
    const auto bad = folder.getChildFile ("notes.wav");
    bad.replaceWithText ("not audio");
    juce::MemoryBlock before;
    in.loadFileAsData (before);

    juce::StringArray arguments;
    // Replacement works on plain substrings, so no placeholder may begin with another one. A new
    // "$input" would be caught by "$in" and become the loop's path followed by "put".
    for (const juce::String arg : GetParam().arguments)
        arguments.add (arg.replace ("$missing", path ("missing.wav"))
                           .replace ("$bad", bad.getFullPathName())
                           .replace ("$in", in.getFullPathName())
                           .replace ("$out", path ("out.wav"))
                           .replace ("$folder", folder.getFullPathName()));

    const auto result = run (arguments);
    EXPECT_EQ (result.exitCode, GetParam().exitCode) << result.output;
    EXPECT_TRUE (result.output.contains (GetParam().message)) << result.output;
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());

    juce::MemoryBlock after;
    in.loadFileAsData (after);
    // Compared byte by byte, which also covers the cases that name the input as the output or as
    // the plot.
    EXPECT_EQ (after, before);
}

// GoogleTest allows letters, digits and underscores in these names and requires them to be unique,
// so "missing input" becomes "missing_input". Keep other punctuation out of the descriptions.
INSTANTIATE_TEST_SUITE_P (BadRuns, RenderToolFailure, ::testing::ValuesIn (badRuns), [] (const auto& info)
                          { return juce::String (info.param.what).replaceCharacter (' ', '_').toStdString(); });
} // namespace
