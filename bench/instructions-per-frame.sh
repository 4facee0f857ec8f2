#!/usr/bin/env bash
# Instructions per frame of processBlock, counted by callgrind: its inclusive cost over every call
# the benchmark made, divided by the frames those calls processed. Unlike times, the counts do not
# move with the machine's load, so changes of a percent show.
#   bench/instructions-per-frame.sh <build folder> [benchmark name/frames ...]
set -euo pipefail

build="$1"
shift
benchmarks=("$@")
if [ "${#benchmarks[@]}" -eq 0 ]; then
    for name in singleBandDefaults singleBandStrong multiBandAllStagesLimiter multiBandAllStagesSoftClipper; do
        for frames in 32 512; do
            benchmarks+=("runProcessBlock/$name/$frames")
        done
    done
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for benchmark in "${benchmarks[@]}"; do
    frames="${benchmark##*/}"
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "$build/bench/belro-bench" \
        --benchmark_filter="^${benchmark}\$" --benchmark_min_time=0.05 >"$out/log" 2>&1 || { cat "$out/log" >&2; exit 1; }
    # Callgrind names a function where it first appears, as a function or as a callee.
    id="$(grep -m1 -E '^c?fn=\([0-9]+\) BelroAudioProcessor::processBlock\(juce::AudioBuffer<float>&' "$out/callgrind.out" | sed -E 's/^c?fn=\(([0-9]+)\).*/\1/')"
    calls="$(grep -A1 -E "^cfn=\\($id\\)" "$out/callgrind.out" | sed -nE 's/^calls=([0-9]+).*/\1/p' | paste -sd+ | bc)"
    cost="$(callgrind_annotate --inclusive=yes "$out/callgrind.out" | awk '/BelroAudioProcessor::processBlock\(juce::AudioBuffer<float>&/ && ! found { gsub(",", "", $1); print $1; found = 1 }')"
    printf '%-48s %8.1f instructions per frame (%d calls)\n' "$benchmark" "$(echo "$cost / ($calls * $frames)" | bc -l)" "$calls"
done
