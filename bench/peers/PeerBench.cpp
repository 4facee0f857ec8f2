// Times Belro against two Debian LV2 peers on the same drum recording, from memory, in blocks of
// 32 frames (live tracking) and 512 frames, each minus a pass-through baseline of the same host
// loop at that block size. Belro runs twice: linked directly, and as its built LV2 in the same
// lilv block host as the peers.
//   belro-peer-bench --make-drums <file.wav>   writes the 60-second drum recording
//   belro-peer-bench <file.wav>                 times every subject on it

#include "DrumMaterial.h"
#include "Lv2Host.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;
constexpr int blockSizes[] { 32, 512 };
constexpr int repeats = 3;
constexpr int rounds = 3;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Runs the host loop over the whole recording: copy a block in, process it, copy it out. */
double timeHostLoop (const juce::AudioBuffer<float>& input, int blockSize, float* const* blockIn, const float* const* blockOut, const std::function<void()>& process)
{
    // Hosts run their audio threads with denormals flushed to zero; so does this one, for every subject.
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    double best = 1.0e30;
    for (int r = 0; r < repeats; ++r)
    {
        const double start = threadSeconds();
        for (int pos = 0; pos + blockSize <= input.getNumSamples(); pos += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                std::copy (input.getReadPointer (ch, pos), input.getReadPointer (ch, pos) + blockSize, blockIn[ch]);
            process();
            for (int ch = 0; ch < 2; ++ch)
                std::copy (blockOut[ch], blockOut[ch] + blockSize, output.getWritePointer (ch, pos));
        }
        best = std::min (best, threadSeconds() - start);
    }
    return best;
}

/** One LV2 plug-in in lilv's block host, stereo in and out, any extra audio input silent: every
    control port at its default but those named (by symbol) in controls, and the parameters named
    in parameters (by property, in real units) sent as patch:Set with the first block. */
double timeLv2 (belro::test::Lv2World& world, const char* uri, const std::map<std::string, float>& controls, const std::map<juce::String, float>& parameters, const juce::AudioBuffer<float>& input, int blockSize)
{
    const LilvPlugin* plugin = world.find (uri);
    if (plugin == nullptr)
    {
        std::cerr << "not installed: " << uri << "\n";
        return -1.0;
    }

    // Instantiated for the largest block, as a host does, then run in blocks of this size.
    belro::test::Lv2Instance instance (world, plugin, sampleRate, maxBlockSize);
    if (! instance.isValid())
    {
        std::cerr << "cannot instantiate as a stereo plug-in: " << uri << "\n";
        return -1.0;
    }

    for (const auto& [symbol, value] : controls)
        if (! instance.setControl (symbol, value))
            std::cerr << "no control port " << symbol << " on " << uri << "\n";
    for (const auto& [id, value] : parameters)
        instance.setParameter (id, value);

    float* blockIn[] { instance.getInput (0), instance.getInput (1) };
    const float* blockOut[] { instance.getOutput (0), instance.getOutput (1) };
    return timeHostLoop (input, blockSize, blockIn, blockOut, [&]
                         { instance.run (blockSize); });
}

double timeBelro (const std::map<juce::String, float>& settings, const juce::AudioBuffer<float>& input, int blockSize)
{
    belro::test::ScopedTemporaryHome home;
    BelroAudioProcessor processor;
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    // Prepared for the largest block, as a host is, then handed blocks of this size.
    processor.setPlayConfigDetails (2, 2, sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    float* channels[] { block.getWritePointer (0), block.getWritePointer (1) };
    return timeHostLoop (input, blockSize, channels, channels, [&]
                         { processor.processBlock (block, midi); });
}

double timePassThrough (const juce::AudioBuffer<float>& input, int blockSize)
{
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    float* channels[] { left.data(), right.data() };
    return timeHostLoop (input, blockSize, channels, channels, [] {});
}

juce::AudioBuffer<float> readWave (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}

bool writeWave (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (argc == 3 && std::string (argv[1]) == "--make-drums")
        return writeWave (juce::File (argv[2]), belro::test::makeDrumMaterial (60.0, sampleRate)) ? 0 : 1;

    if (argc != 2)
    {
        std::cerr << "usage: belro-peer-bench --make-drums <file.wav> | belro-peer-bench <file.wav>\n";
        return 2;
    }

    const auto input = readWave (juce::File (argv[1]));
    if (input.getNumSamples() < maxBlockSize)
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }

    const std::map<juce::String, float> singleBandStrong { { "transSingle", 1.0f }, { "lenSingle", -0.8f } };
    const std::map<juce::String, float> multiBandAllStages {
        { "bandMode", 0.0f }, { "transBand1", 0.7f }, { "transBand2", -0.5f }, { "transBand3", 0.9f }, { "lenBand1", 0.6f }, { "lenBand2", 0.4f }, { "lenBand3", -0.7f }, { "nyc", 0.3f }, { "air", 60.0f }, { "presence", 40.0f }, { "clipMode", 0.0f }, { "threshold", -12.0f }
    };

    // The installed peers and the freshly built Belro LV2, in one world; the LV2's preset manager
    // writes into a temporary home.
    belro::test::ScopedTemporaryHome home;
    belro::test::Lv2World world;
    world.addBundle (BELRO_LV2_BUNDLE);

    // Calf's defaults leave both boosts at 0; "strong" sets them as Belro's strong setting does.
    // Zam's defaults switch all three band compressors off, which leaves only its crossover; a
    // user compressing three bands switches them on, which compares with Belro's every stage.
    const char* calf = "http://calf.sourceforge.net/plugins/TransientDesigner";
    const char* zam = "urn:zamaudio:ZaMultiCompX2";
    using Subject = std::pair<std::string, std::function<double (int)>>;
    const std::vector<Subject> subjects {
        { "pass-through", [&] (int block)
          { return timePassThrough (input, block); } },
        { "Belro single-band defaults", [&] (int block)
          { return timeBelro ({}, input, block); } },
        { "Belro single-band strong", [&] (int block)
          { return timeBelro (singleBandStrong, input, block); } },
        { "Belro multi-band every stage", [&] (int block)
          { return timeBelro (multiBandAllStages, input, block); } },
        { "Belro LV2 single-band defaults", [&] (int block)
          { return timeLv2 (world, BELRO_LV2_URI, {}, {}, input, block); } },
        { "Belro LV2 single-band strong", [&] (int block)
          { return timeLv2 (world, BELRO_LV2_URI, {}, singleBandStrong, input, block); } },
        { "Belro LV2 multi-band every stage", [&] (int block)
          { return timeLv2 (world, BELRO_LV2_URI, {}, multiBandAllStages, input, block); } },
        { "Calf Transient Designer", [&] (int block)
          { return timeLv2 (world, calf, {}, {}, input, block); } },
        { "Calf Transient Designer strong", [&] (int block)
          { return timeLv2 (world, calf, { { "attack_boost", 1.0f }, { "release_boost", -0.8f } }, {}, input, block); } },
        { "Zam ZaMultiCompX2 defaults", [&] (int block)
          { return timeLv2 (world, zam, {}, {}, input, block); } },
        { "Zam ZaMultiCompX2 three bands on", [&] (int block)
          { return timeLv2 (world, zam, { { "toggle1", 1.0f }, { "toggle2", 1.0f }, { "toggle3", 1.0f } }, {}, input, block); } },
    };

    // The subjects take turns, round after round and block size after block size, so a slow spell
    // of a shared machine touches them all alike; each keeps its best time.
    std::map<std::pair<int, std::string>, double> best;
    for (int round = 0; round < rounds; ++round)
        for (const int block : blockSizes)
            for (const auto& [name, time] : subjects)
                if (const double seconds = time (block); seconds >= 0.0)
                {
                    const auto key = std::make_pair (block, name);
                    best[key] = best.count (key) != 0 ? std::min (best[key], seconds) : seconds;
                }

    // Each subject prints: its best seconds, net seconds after the pass-through, real-time factor.
    std::map<std::pair<int, std::string>, double> net;
    for (const int block : blockSizes)
    {
        const double audioSeconds = (double) (input.getNumSamples() / block * block) / sampleRate;
        const double baseline = best[{ block, "pass-through" }];
        std::printf ("\n%.1f s of stereo audio at 48 kHz, %d-frame blocks; pass-through baseline %.4f s; best of %d rounds\n", audioSeconds, block, baseline, rounds);
        for (const auto& [name, time] : subjects)
        {
            const auto key = std::make_pair (block, name);
            if (name == "pass-through" || best.count (key) == 0)
                continue;
            net[key] = std::max (best[key] - baseline, 1.0e-9);
            std::printf ("%-34s %8.4f s  net %8.4f s  %8.1f x real time\n", name.c_str(), best[key], net[key], audioSeconds / net[key]);
        }
    }

    std::printf ("\n");
    auto ratio = [&] (int block, const std::string& peer, const std::string& ours, double target)
    {
        const auto peerKey = std::make_pair (block, peer), ourKey = std::make_pair (block, ours);
        if (net.count (peerKey) == 0 || net.count (ourKey) == 0)
            return;
        std::printf ("%3d frames: %-32s / %-32s = %5.2f", block, peer.c_str(), ours.c_str(), net[peerKey] / net[ourKey]);
        std::printf (target > 0.0 ? " (target at least %.1f)\n" : " (no target)\n", target);
    };
    for (const int block : blockSizes)
    {
        // Live tracking at 32 frames asks more of the per-block cost than long blocks do.
        const bool small = block <= 32;
        for (const std::string belro : { "Belro", "Belro LV2" })
        {
            ratio (block, "Calf Transient Designer", belro + " single-band defaults", 1.0);
            ratio (block, "Calf Transient Designer", belro + " single-band strong", small ? 2.5 : 0.0);
            ratio (block, "Calf Transient Designer strong", belro + " single-band strong", 1.0);
            ratio (block, "Zam ZaMultiCompX2 three bands on", belro + " multi-band every stage", small ? 3.0 : 2.0);
            ratio (block, "Zam ZaMultiCompX2 defaults", belro + " multi-band every stage", 0.0);
        }
        ratio (block, "Belro LV2 single-band defaults", "Belro single-band defaults", 0.0);
        ratio (block, "Belro LV2 multi-band every stage", "Belro multi-band every stage", 0.0);
    }
    return 0;
}
