#!/usr/bin/env bash
# Remakes drum-loop.wav from the Colombo acoustic kit of Debian's hydrogen-drumkits package
# (GPL-2 or later, see ColomboAcousticDrumkit-README.txt and COPYING.GPL-2 next to this script).
#   resources/audio/make-drum-loop.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${1:-build/release}"
kit=/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit

bash scripts/install-deps.sh
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release
"$build/tools/render/belro-make-drum-loop" "$kit" resources/audio/drum-loop.wav
