#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the tools need.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    juce-modules-source
    build-essential cmake ninja-build ccache pkg-config
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libasound2-dev libflac-dev
    xvfb xauth fonts-dejavu-core imagemagick
    googletest libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    liblilv-dev lilv-utils lv2-dev sordi dpkg-dev calf-plugins zam-plugins
    jalv jackd2 ardour libxtst-dev lv2file muse
    hydrogen-drumkits
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 zip unzip
    nsis lintian
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
