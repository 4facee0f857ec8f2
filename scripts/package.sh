#!/usr/bin/env bash
# Packs the release archives from the built bundles, one function per archive:
#   scripts/package.sh [output folder (default out/release)]
# BELRO_LINUX_BUILD (default build/release) and BELRO_WINDOWS_BUILD (default build/windows) name
# the build folders; the Windows one comes from scripts/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

version="1.0.0"
out="$(mkdir -p "${1:-out/release}" && realpath "${1:-out/release}")"
linux_build="${BELRO_LINUX_BUILD:-build/release}"
windows_build="${BELRO_WINDOWS_BUILD:-build/windows}"
bundle_path="Belro_artefacts/Release/VST3/Belro.vst3"

# A fresh folder named like the archive, holding the bundle, the README and the licences.
stage() {
    local name="$1" bundle="$2" staging
    staging="$(mktemp -d)"
    mkdir -p "$staging/$name"
    cp -r "$bundle" "$staging/$name/Belro.vst3"
    cp README.md LICENSE "$staging/$name/"
    cp resources/fonts/OFL.txt "$staging/$name/LICENSE-Michroma-OFL.txt"
    echo "$staging"
}

package_windows() {
    local name="Belro-$version-windows-x64" staging
    staging="$(stage "$name" "$windows_build/$bundle_path")"
    rm -f "$out/$name.zip"
    (cd "$staging" && zip -qrX "$out/$name.zip" "$name")
    rm -rf "$staging"
    echo "$out/$name.zip"
}

package_linux() {
    local name="Belro-$version-linux-x86_64" staging
    staging="$(stage "$name" "$linux_build/$bundle_path")"
    strip --strip-unneeded "$staging/$name/Belro.vst3/Contents/x86_64-linux/Belro.so"
    tar -C "$staging" --owner=0 --group=0 --sort=name -czf "$out/$name.tar.gz" "$name"
    rm -rf "$staging"
    echo "$out/$name.tar.gz"
}

package_windows
package_linux
