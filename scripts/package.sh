#!/usr/bin/env bash
# Builds the Linux release if needed and puts the distributable artefacts into one folder, one
# function per artefact:
#   scripts/package.sh [output folder (default out/release)]
#   Belro-1.0.0-linux-x86_64.tar.gz   the VST3 bundle, README and licences
#   belro_1.0.0_amd64.deb             Debian package: VST3 to /usr/lib/vst3/, LV2 to /usr/lib/lv2/
#   Belro-1.0.0-windows-x64.zip       the Windows VST3 bundle, README and licences, when
#                                     scripts/build-windows.sh has built it
# BELRO_LINUX_BUILD (default build/release) and BELRO_WINDOWS_BUILD (default build/windows) name
# the build folders.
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
    if [ ! -d "$windows_build/$bundle_path" ]; then
        echo "no Windows build in $windows_build: $name.zip skipped (scripts/build-windows.sh makes it)"
        return
    fi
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

debian_package() {
    local staging="$linux_build/cpack"
    rm -rf "$staging"
    cpack --config "$linux_build/CPackConfig.cmake" -G DEB -B "$staging" >/dev/null
    cp "$staging/belro_${version}_amd64.deb" "$out/"
    echo "$out/belro_${version}_amd64.deb"
}

bash scripts/install-deps.sh
bash scripts/build.sh "$linux_build" -DCMAKE_BUILD_TYPE=Release
package_linux
debian_package
package_windows
