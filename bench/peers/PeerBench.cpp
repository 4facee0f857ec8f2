// Times Belro against two Debian LV2 peers on the same drum recording, from memory, in blocks of
// 32 frames (live tracking) and 512 frames, each minus a pass-through baseline of the same host
// loop at that block size.
//   belro-peer-bench --make-drums <file.wav>   writes the 60-second drum recording
//   belro-peer-bench <file.wav>                 times every subject on it

#include "DrumMaterial.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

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
double timeHostLoop (const juce::AudioBuffer<float>& input, int blockSize, float* const* blockIn, float* const* blockOut, const std::function<void()>& process)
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

struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }
};

/** One LV2 plug-in, stereo in and out, any extra audio input silent: every control at its default
    but those named (by symbol) in settings. */
double timeLv2 (LilvWorld* world, const char* uri, const std::map<std::string, float>& settings, const juce::AudioBuffer<float>& input, int blockSize)
{
    const LilvPlugins* plugins = lilv_world_get_all_plugins (world);
    LilvNode* uriNode = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (plugins, uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
    {
        std::cerr << "not installed: " << uri << "\n";
        return -1.0;
    }

    UridMap uridMap;
    LV2_URID_Map map { &uridMap, &UridMap::map };
    const int32_t block = blockSize, maxBlock = maxBlockSize;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), map.map (map.handle, LV2_ATOM__Int), &block },
        { LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map.map (map.handle, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    const LV2_Feature* features[] { &mapFeature, &optionsFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
    {
        std::cerr << "cannot instantiate: " << uri << "\n";
        return -1.0;
    }

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts), minima (numPorts), maxima (numPorts), controls (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), defaults.data());

    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);

    std::vector<std::vector<float>> audio;
    std::vector<std::vector<uint8_t>> atoms;
    std::vector<float*> inputs, outputs;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            audio.emplace_back (maxBlockSize, 0.0f);
            (isInput ? inputs : outputs).push_back (audio.back().data());
            lilv_instance_connect_port (instance, i, audio.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            const auto setting = settings.find (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
            controls[i] = setting != settings.end() ? setting->second : (std::isnan (defaults[i]) ? 0.0f : defaults[i]);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms.emplace_back (8192, 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms.back().data());
            sequence->atom.type = map.map (map.handle, LV2_ATOM__Sequence);
            sequence->atom.size = isInput ? sizeof (LV2_Atom_Sequence_Body) : 8192 - sizeof (LV2_Atom);
            lilv_instance_connect_port (instance, i, sequence);
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }

    for (auto* node : { audioClass, controlClass, inputClass, atomClass })
        lilv_node_free (node);

    double seconds = -1.0;
    if (inputs.size() >= 2 && outputs.size() >= 2)
    {
        lilv_instance_activate (instance);
        float* blockIn[] { inputs[0], inputs[1] };
        float* blockOut[] { outputs[0], outputs[1] };
        seconds = timeHostLoop (input, blockSize, blockIn, blockOut, [&]
                                { lilv_instance_run (instance, (uint32_t) blockSize); });
        lilv_instance_deactivate (instance);
    }
    else
    {
        std::cerr << "not a stereo plug-in: " << uri << "\n";
    }

    lilv_instance_free (instance);
    return seconds;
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

    const std::map<juce::String, float> multiBandAllStages {
        { "bandMode", 0.0f }, { "transBand1", 0.7f }, { "transBand2", -0.5f }, { "transBand3", 0.9f }, { "lenBand1", 0.6f }, { "lenBand2", 0.4f }, { "lenBand3", -0.7f }, { "nyc", 0.3f }, { "air", 60.0f }, { "presence", 40.0f }, { "clipMode", 0.0f }, { "threshold", -12.0f }
    };

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);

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
          { return timeBelro ({ { "transSingle", 1.0f }, { "lenSingle", -0.8f } }, input, block); } },
        { "Belro multi-band every stage", [&] (int block)
          { return timeBelro (multiBandAllStages, input, block); } },
        { "Calf Transient Designer", [&] (int block)
          { return timeLv2 (world, calf, {}, input, block); } },
        { "Calf Transient Designer strong", [&] (int block)
          { return timeLv2 (world, calf, { { "attack_boost", 1.0f }, { "release_boost", -0.8f } }, input, block); } },
        { "Zam ZaMultiCompX2 defaults", [&] (int block)
          { return timeLv2 (world, zam, {}, input, block); } },
        { "Zam ZaMultiCompX2 three bands on", [&] (int block)
          { return timeLv2 (world, zam, { { "toggle1", 1.0f }, { "toggle2", 1.0f }, { "toggle3", 1.0f } }, input, block); } },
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
    lilv_world_free (world);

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
        std::printf ("%3d frames: %-32s / %-30s = %5.2f", block, peer.c_str(), ours.c_str(), net[peerKey] / net[ourKey]);
        std::printf (target > 0.0 ? " (target at least %.1f)\n" : " (no target)\n", target);
    };
    for (const int block : blockSizes)
    {
        // Live tracking at 32 frames asks more of the per-block cost than long blocks do.
        const bool small = block <= 32;
        ratio (block, "Calf Transient Designer", "Belro single-band defaults", 1.0);
        ratio (block, "Calf Transient Designer", "Belro single-band strong", small ? 2.5 : 0.0);
        ratio (block, "Calf Transient Designer strong", "Belro single-band strong", 1.0);
        ratio (block, "Zam ZaMultiCompX2 three bands on", "Belro multi-band every stage", small ? 3.0 : 2.0);
        ratio (block, "Zam ZaMultiCompX2 defaults", "Belro multi-band every stage", 0.0);
    }
    return 0;
}
