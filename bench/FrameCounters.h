#pragma once

#include <benchmark/benchmark.h>

namespace belro::bench
{
/** time_per_frame: CPU time per sample frame; realtime_factor: seconds of audio per second of CPU
    time (printed as a rate, "/s"). */
inline void setFrameCounters (benchmark::State& state, int framesPerIteration, double sampleRate)
{
    const double frames = (double) state.iterations() * framesPerIteration;
    state.counters["time_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace belro::bench
