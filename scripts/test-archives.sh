#!/usr/bin/env bash
# Unpacks each release archive and loads the plug-in from it: the identity, latency, bypass and
# render tests of the host suites, the Linux bundle in the Linux suite and the Windows bundle in
# the Windows suite under Wine.
#   scripts/test-archives.sh [archive folder (default out/release)]
# BELRO_LINUX_BUILD (default build/release) and BELRO_WINDOWS_BUILD (default build/windows) name
# the builds whose host suites load the unpacked bundles.
set -euo pipefail
cd "$(dirname "$0")/.."

archives="${1:-out/release}"
linux_build="${BELRO_LINUX_BUILD:-build/release}"
windows_build="${BELRO_WINDOWS_BUILD:-build/windows}"
tests='HostIdentity.*:ParameterSets/BundleRender.*'
version="$(bash scripts/version.sh)"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
tar -xzf "$archives/Belro-$version-linux-x86_64.tar.gz" -C "$unpacked"
unzip -q "$archives/Belro-$version-windows-x64.zip" -d "$unpacked"

for name in Belro-$version-linux-x86_64 Belro-$version-windows-x64; do
    for file in Belro.vst3 README.md LICENSE LICENSE-Michroma-OFL.txt; do
        [ -e "$unpacked/$name/$file" ] || { echo "$name has no $file" >&2; exit 1; }
    done
done

echo "--- Linux archive"
BELRO_VST3_BUNDLE="$unpacked/Belro-$version-linux-x86_64/Belro.vst3" HOME="$unpacked/home" \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$linux_build/tests/host/belro-host-tests" --gtest_filter="$tests"

echo "--- Windows archive"
BELRO_VST3_BUNDLE="$unpacked/Belro-$version-windows-x64/Belro.vst3" BELRO_WINDOWS_TESTS="$tests" \
    bash scripts/test-windows.sh "$windows_build" "$linux_build"
