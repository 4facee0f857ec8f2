#!/usr/bin/env bash
# Cross-compiles the Windows VST3 and its Wine test host with mingw-w64, release only.
#   scripts/build-windows.sh [folder (default build/windows)] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

dir="${1:-build/windows}"
shift || true

bash scripts/build.sh "$dir" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DCMAKE_BUILD_TYPE=Release \
    -DBELRO_BUILD_BENCHMARKS=OFF -DBELRO_BUILD_TOOLS=OFF \
    "$@"
