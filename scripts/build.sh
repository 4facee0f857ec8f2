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

cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
cmake --build "$dir" --parallel "$jobs"
