#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh <folder> [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

dir="$1"
shift

jobs="${BELRO_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# JUCE compiles __DATE__ and __TIME__ into the modules and the Windows linker stamps the DLL:
# both take this time instead of the clock, so a commit always builds the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
    export SOURCE_DATE_EPOCH
fi

cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
cmake --build "$dir" --parallel "$jobs"
