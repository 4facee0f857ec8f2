// belro-render: renders an audio file through a VST3 bundle, the way a DAW's offline bounce does.

#include "CheckedWrite.h"
#include "RenderHost.h"
#include "WaveformPlot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int usageError = 2;
constexpr int renderError = 1;
constexpr int maxRenderAttempts = 3;

const char* const usage =
    "usage: belro-render [options] <input.wav|flac> <output.wav|flac>\n"
    "  --bundle <path>     VST3 bundle to load (default: the one this build made)\n"
    "  --preset <name>     apply a factory preset first\n"
    "  --set <id>=<value>  set a parameter in its real units: dB, Hz, choice index, 0/1 (repeatable,\n"
    "                      applied after the preset)\n"
    "  --block <samples>   host block size (default 512)\n"
    "  --plot <file.png>   draw the input and output waveforms one above the other\n"
    "  --list-parameters   print every parameter ID with its range and default\n"
    "  --list-presets      print the factory preset names\n"
    "  --help              show this text\n";

// Filled once by parseArguments and only read by run. A default-constructed plot file means that
// no plot was asked for.
struct Options
{
    juce::File bundle { BELRO_VST3_BUNDLE };
    juce::File input, output, plot;
    juce::String preset;
    // Raw "id=value" texts in command-line order; run parses them, because that takes the
    // parameter table.
    juce::StringArray settings;
    int blockSize = 512;
    bool listParameters = false;
    bool listPresets = false;
};

// Hands the exit code back, so that a caller can report and leave in one statement: return fail
// (...).
int fail (const juce::String& message, int code = renderError)
{
    std::cerr << "belro-render: " << message << "\n";
    return code;
}

// A relative path is resolved against the working directory, while an absolute one is taken as it
// stands.
juce::File argumentFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Stops at the first bad argument and returns false with the reason in error. Nothing is checked
// against the disk or the parameter table here; that is left to run.
bool parseArguments (int argc, char* argv[], Options& options, juce::String& error)
{
    juce::StringArray positional;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Takes the following argument and moves i past it, so the loop does not see the value
        // again as an option. With nothing left it sets error and returns an empty string, which
        // the callers may store because the check at the end of the loop body then ends parsing.
        auto next = [&]() -> juce::String
        {
            if (i + 1 < argc)
                return argv[++i];
            error = arg + " needs a value";
            return {};
        };

        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            std::exit (0);
        }
        else if (arg == "--list-parameters")
            options.listParameters = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--preset")
            options.preset = next();
        else if (arg == "--bundle")
            options.bundle = argumentFile (next());
        else if (arg == "--set")
            options.settings.add (next());
        else if (arg == "--plot")
            options.plot = argumentFile (next());
        else if (arg == "--block")
        {
            const auto text = next();
            options.blockSize = text.getIntValue();
            // The test for an empty error keeps the "needs a value" message when the number is
            // missing. The digits test is needed because getIntValue stops at the first other
            // character: "12x" would otherwise pass as 12.
            if (error.isEmpty() && (! text.containsOnly ("0123456789") || options.blockSize < 1 || options.blockSize > 65536))
                error = "--block needs a size from 1 to 65536 samples";
        }
        else if (arg.startsWith ("--"))
            error = "unknown option " + arg;
        else
            positional.add (arg);

        // Checked after every argument, so the first error is the one reported.
        if (error.isNotEmpty())
            return false;
    }

    // The listings need no audio files, so positional arguments are neither required nor looked
    // at.
    if (options.listParameters || options.listPresets)
        return true;

    if (positional.size() != 2)
    {
        error = "expected an input and an output file";
        return false;
    }

    options.input = argumentFile (positional[0]);
    options.output = argumentFile (positional[1]);
    return true;
}

// Compares device and inode, so a symbolic link, a hard link or another spelling of the path still
// counts as the same file. When either file cannot be looked up, as with an output that does not
// exist yet, only the paths are compared.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa, sb;
    if (stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A bar on a terminal only, redrawn when the percentage moves; pipes and logs get no
// carriage-return noise.
std::function<void (double)> progressBar()
{
    // Calling an empty std::function throws, so whoever receives this result has to test it first.
    if (isatty (fileno (stderr)) == 0)
        return {};

    // The last percentage lives inside the returned function, so each render attempt starts with a
    // fresh bar. It begins at -1 so that 0% is drawn too.
    return [lastPercent = -1] (double fraction) mutable
    {
        constexpr int barWidth = 40;
        const int percent = juce::roundToInt (fraction * 100.0);
        if (percent == lastPercent)
            return;

        lastPercent = percent;
        // The two parts add up to barWidth for fractions from 0 to 1: 0.25 gives 10 filled and 30
        // open places, shown as 25%.
        const int filled = juce::roundToInt (fraction * barWidth);
        std::fprintf (stderr, "\rrendering [%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(), juce::String::repeatedString ("-", barWidth - filled).toRawUTF8(), percent);
        if (fraction >= 1.0)
            std::fprintf (stderr, "\n");
    };
}

// Two decimals, without the "-0.00" that a level just below full scale would print.
juce::String decibelText (float db)
{
    // 0.005 is half of the last printed digit: -0.004 becomes 0.00, while -0.006 is kept and
    // prints as -0.01.
    return juce::String (std::abs (db) < 0.005f ? 0.0f : db, 2);
}

// Divides the linear levels before converting: peak 1.0 and RMS 0.5 give a ratio of 2. Silence has
// an RMS of zero and is reported as 0 dB instead of being divided by.
float crestFactor (const belro::render::Levels& levels)
{
    return levels.rms > 0.0f ? belro::render::toDecibels (levels.peak / levels.rms) : 0.0f;
}

juce::String levelSummary (const belro::render::Levels& levels)
{
    using belro::render::toDecibels;
    return "peak " + decibelText (toDecibels (levels.peak)) + " dBFS, RMS " + decibelText (toDecibels (levels.rms))
           + " dBFS, crest " + decibelText (crestFactor (levels)) + " dB";
}

// Pads the label to 8 places and each number to 10, so that the input and output rows line up
// under each other.
juce::String levelLine (const char* label, const belro::render::Levels& levels)
{
    using belro::render::toDecibels;
    const float crest = crestFactor (levels);
    return juce::String (label).paddedRight (' ', 8) + decibelText (toDecibels (levels.peak)).paddedLeft (' ', 10)
           + decibelText (toDecibels (levels.rms)).paddedLeft (' ', 10) + decibelText (crest).paddedLeft (' ', 10);
}

// The extension picks the format, and anything but flac becomes WAV, so run has to refuse other
// extensions beforehand. FLAC gets 24-bit integers. The result is null when the format does not
// take this rate or channel count, and the stream then still belongs to the caller.
std::unique_ptr<juce::AudioFormatWriter> createWriter (const juce::File& file, juce::OutputStream* stream, double sampleRate, int channels)
{
    if (file.hasFileExtension ("flac"))
        return std::unique_ptr<juce::AudioFormatWriter> (juce::FlacAudioFormat().createWriterFor (stream, sampleRate, (unsigned int) channels, 24, {}, 0));

    // Float samples keep the plug-in's output exactly as it left the plug-in.
    return std::unique_ptr<juce::AudioFormatWriter> (juce::WavAudioFormat().createWriterFor (stream, sampleRate, (unsigned int) channels, 32, {}, 0));
}

bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error)
{
    // The whole file is made in memory first, where no write can fail, then written out checked.
    juce::MemoryBlock bytes;
    {
        // The inner scope matters: the writer completes the file header when it is destroyed, and
        // the stream it owns brings the block to its final size. Reading bytes before that could
        // give an unfinished file.
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        auto writer = createWriter (file, stream.get(), sampleRate, audio.getNumChannels());
        if (writer == nullptr)
        {
            error = "cannot write " + juce::String (audio.getNumChannels()) + " channels at " + juce::String (sampleRate) + " Hz to " + file.getFileName();
            return false;
        }
        // The writer deletes the stream from here on, so the unique_ptr must let go or it would be
        // deleted twice. On the null path above, the unique_ptr still frees it.
        stream.release();

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "writing " + file.getFullPathName() + " failed";
            return false;
        }
    }

    const auto result = belro::render::replaceFileWith (file, bytes);
    error = result.getErrorMessage();
    return result.wasOk();
}

int run (const Options& options)
{
    belro::render::ParameterTable table;
    if (options.listParameters || options.listPresets)
    {
        const auto lines = options.listParameters ? table.describe() : table.getFactoryPresetNames();
        std::cout << lines.joinIntoString ("\n") << "\n";
        return 0;
    }

    std::vector<belro::render::Setting> settings;
    if (options.preset.isNotEmpty())
    {
        settings = table.factoryPreset (options.preset);
        if (settings.empty())
            return fail ("unknown preset '" + options.preset + "' (--list-presets shows them)", usageError);
    }

    for (const auto& text : options.settings)
    {
        juce::String error;
        belro::render::Setting setting;
        if (! table.parse (text, setting, error))
            return fail (error, usageError);
        settings.push_back (setting);
    }

    if (! options.input.existsAsFile())
        return fail ("no such input file: " + options.input.getFullPathName());

    if (options.output.isDirectory())
        return fail ("the output " + options.output.getFullPathName() + " is a folder");

    if (isSameFile (options.input, options.output) || isSameFile (options.input, options.plot))
        return fail ("refusing to overwrite the input " + options.input.getFullPathName());

    if (! options.output.hasFileExtension ("wav;flac"))
        return fail ("the output must be a .wav or .flac file");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return fail ("cannot read audio from " + options.input.getFullPathName());

    const auto sampleRate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    juce::AudioBuffer<float> input (channels, (int) reader->lengthInSamples);
    if (! reader->read (&input, 0, input.getNumSamples(), 0, true, true))
        return fail ("cannot read audio from " + options.input.getFullPathName());
    reader.reset();

    juce::String error;
    auto instance = belro::render::loadBundle (options.bundle, sampleRate, options.blockSize, error);
    if (instance == nullptr)
        return fail ("cannot load the VST3 bundle: " + error);

    if (! table.matches (*instance))
        return fail (options.bundle.getFullPathName() + " is not a Belro bundle with the parameters this tool knows");

    if (! belro::render::setChannels (*instance, channels))
        return fail (instance->getName() + " does not accept " + juce::String (channels) + "-channel audio");

    for (const auto& setting : settings)
        table.apply (*instance, setting);

    instance->setNonRealtime (true);

    // The plug-in sets its latency on activation and may change it in a block; the render asks
    // the plug-in itself, and one that ends with another latency than it assumed is redone.
    juce::AudioBuffer<float> output;
    int latency = -1;
    bool settled = false;
    for (int attempt = 0; attempt < maxRenderAttempts && ! settled; ++attempt)
    {
        instance->prepareToPlay (sampleRate, options.blockSize);
        latency = belro::render::reportedLatency (*instance);
        if (latency < 0)
            break;
        output = belro::render::renderAligned (*instance, input, options.blockSize, latency, progressBar());
        settled = belro::render::reportedLatency (*instance) == latency;
        instance->releaseResources();
    }

    if (! settled)
        return fail ("the plug-in's reported latency did not settle");

    std::cout << instance->getName() << " " << instance->getPluginDescription().version << " by "
              << instance->getPluginDescription().manufacturerName << " (" << options.bundle.getFullPathName() << ")\n"
              << "input: " << options.input.getFileName() << ", " << channels << " channel(s), " << sampleRate << " Hz, "
              << input.getNumSamples() << " samples\n"
              << "latency: " << latency << " samples (compensated)\n";
    if (options.preset.isNotEmpty())
        std::cout << "preset: " << options.preset << "\n";

    const auto before = belro::render::measure (input);
    const auto after = belro::render::measure (output);
    std::cout << "        peak dBFS  RMS dBFS  crest dB\n"
              << levelLine ("input", before) << "\n"
              << levelLine ("output", after) << "\n";

    if (! writeAudio (options.output, output, sampleRate, error))
        return fail (error);
    std::cout << "wrote " << options.output.getFullPathName() << "\n";

    if (options.plot != juce::File())
    {
        auto caption = [&] (const char* what, const juce::File& file, const belro::render::Levels& levels)
        {
            return juce::String (what) + ": " + file.getFileName() + "   " + levelSummary (levels);
        };
        const auto image = belro::render::plotWaveforms (input, output, caption ("input", options.input, before), caption ("output", options.output, after));
        if (const auto written = belro::render::writePng (image, options.plot); written.failed())
            return fail ("cannot write the plot: " + written.getErrorMessage());
        std::cout << "plotted " << options.plot.getFullPathName() << "\n";
    }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    Options options;
    juce::String error;
    if (! parseArguments (argc, argv, options, error))
        return fail (error + "\n" + usage, usageError);

    // Created only after the arguments parse, so --help and usage errors do not start JUCE. It has
    // to outlive run, which uses the message loop and destroys the plug-in instance before
    // returning.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
