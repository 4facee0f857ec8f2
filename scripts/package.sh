#!/usr/bin/env bash
# Builds the release and puts the distributable artefacts into one folder:
#   scripts/package.sh [output folder, default out/package]
#   belro_1.0.0_amd64.deb   Debian package: VST3 to /usr/lib/vst3/, LV2 to /usr/lib/lv2/
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-out/package}"
build="${BELRO_PACKAGE_BUILD:-build/release}"

# One function per artefact; each writes its file into $out.
debian_package() {
    local staging="$build/cpack"
    rm -rf "$staging"
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$staging" >/dev/null
    cp "$staging/belro_1.0.0_amd64.deb" "$out/"
}

bash scripts/install-deps.sh
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release
mkdir -p "$out"
debian_package
ls -l "$out"
