#!/usr/bin/env bash
# The main job: builds the plug-in and says where the bundle is.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release

bundle="$PWD/build/release/Belro_artefacts/Release/VST3/Belro.vst3"
echo
echo "Built: $bundle"
echo "Install for your user: mkdir -p ~/.vst3 && cp -r \"$bundle\" ~/.vst3/"
