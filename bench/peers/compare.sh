#!/usr/bin/env bash
# Prints the CPU-time ratios of Belro against Calf's Transient Designer and Zam's ZaMultiCompX2
# on one 60-second stereo 48 kHz drum recording made from Debian's hydrogen-drumkits samples.
#   bench/peers/compare.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${1:-build/release}"
bash scripts/install-deps.sh
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/peers/belro-peer-bench" --make-drums "$work/drums.wav"
"$build/bench/peers/belro-peer-bench" "$work/drums.wav"
