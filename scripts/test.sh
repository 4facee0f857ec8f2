#!/usr/bin/env bash
# Builds and runs every test: the release suites (unit, host, GUI under Xvfb), the outside VST3
# validators where they are present, the Windows build under Wine, the release archives (packed
# twice, byte for byte the same), the Windows installer under Wine (installed, loaded, removed,
# upgraded), the Debian package (lintian, then installed, loaded from the system folders and
# removed again), the AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer
# build of the concurrency tests, and each fuzzer for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs="${BELRO_JOBS:-$(nproc)}"
fuzz_seconds="${BELRO_FUZZ_SECONDS:-60}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Tests must never see the developer's real preset folders.
export HOME="${BELRO_TEST_HOME:-$(mktemp -d)}"

stage() { printf '\n=== %s (%s)\n' "$1" "$(date +%H:%M:%S)"; }

run_ctest() {
    local dir="$1"
    shift
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" "$@"
}

# Installs the package with dpkg, loads both formats from the system folders (Debian's lv2info and
# our own tests) and removes the package again, whether they pass or not: no file of the package
# stays, and a user's preset does. Needs root (CI) or sudo; a Belro package installed before is
# removed too.
check_installed_package() {
    local sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" dpkg -i "$1" >/dev/null
    local status=0
    local info files
    local preset="$HOME/.config/Ostrel Works/Belro/User/Mine.blro"
    info="$(lv2info https://example.org/ostrel-works/lv2/belro)" || status=$?
    grep -q "Bundle: *file:///usr/lib/lv2/Belro.lv2/" <<<"$info" || status=1
    xvfb-run -a -s "-screen 0 1920x1080x24" build/release/tests/installed/belro-installed-tests --gtest_brief=1 || status=$?
    files="$(dpkg-query -L belro | grep -E '^/usr/(lib/(vst3|lv2)/Belro|share/(doc|lintian/overrides)/belro)')"
    mkdir -p "$(dirname "$preset")"
    cp resources/presets/add-body.blro "$preset"
    "${sudo_cmd[@]}" dpkg -r belro >/dev/null
    while read -r file; do
        if [ -e "$file" ]; then
            echo "dpkg -r left $file behind" >&2
            status=1
        fi
    done <<<"$files"
    [ -f "$preset" ] || { echo "dpkg -r removed a user's preset" >&2; status=1; }
    return "$status"
}

stage "release build"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
stage "release tests"
run_ctest build/release

stage "outside validators on the release bundle"
bash scripts/validate.sh build/release/Belro_artefacts/Release/VST3/Belro.vst3

stage "windows cross build"
bash scripts/build-windows.sh build/windows
stage "windows tests under wine"
bash scripts/test-windows.sh build/windows build/release

version="$(bash scripts/version.sh)"
stage "release archives, the Windows installer and the Debian package"
bash scripts/package.sh out/release
bash scripts/test-archives.sh out/release
stage "release artefacts: two fresh clones pack the same bytes"
bash scripts/test-reproducible.sh build/release build/windows
stage "Windows installer under wine: install, load, uninstall, upgrade"
bash scripts/test-installer.sh out/release build/windows build/release
stage "Debian package: lintian and its fields"
bash scripts/test-debian-package.sh "out/release/belro_${version}_amd64.deb"
stage "Debian package: install, load from the system folders, remove"
check_installed_package "out/release/belro_${version}_amd64.deb"

stage "address + undefined sanitizer build"
# clang builds the instrumented JUCE several times faster than gcc; -O1 -g1 keeps the build and
# the stack traces cheap.
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELRO_SANITIZE=address,undefined \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    -DBELRO_BUILD_BENCHMARKS=OFF -DBELRO_BUILD_TOOLS=OFF
stage "address + undefined sanitizer tests"
# A test that loads a bundle gets the plug-in's thread_local variables in blocks glibc takes
# from malloc. Debian's clang 14 runtime, watching __tls_get_addr, takes a block that starts 16
# bytes into a page for glibc 2.19's layout and reads its bounds from the allocator's chunk header
# in front of it: the leak check then scans from near address 0, and its tracer dies after the
# tests have passed. Unwatched, the blocks are still scanned as the heap blocks they are, found
# through glibc's own table of them.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/scripts/sanitizers/ubsan.supp"
run_ctest build/asan --label-exclude "nosan|concurrency"

stage "thread sanitizer build"
bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELRO_SANITIZE=thread \
    -DBELRO_BUILD_BENCHMARKS=OFF -DBELRO_BUILD_TOOLS=OFF
stage "thread sanitizer tests"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/sanitizers/tsan.supp"
run_ctest build/tsan --label-regex concurrency

stage "fuzzer build"
bash scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBELRO_BUILD_FUZZERS=ON -DBELRO_BUILD_TESTS=OFF -DBELRO_BUILD_BENCHMARKS=OFF -DBELRO_BUILD_TOOLS=OFF
for source in fuzz/*.cpp; do
    [ -e "$source" ] || continue
    name="$(basename "$source" .cpp)"
    stage "fuzzing $name for ${fuzz_seconds}s"
    corpus="$(mktemp -d)"
    if [ -d "fuzz/corpus/$name" ]; then
        cp -r "fuzz/corpus/$name/." "$corpus/"
    fi
    dictionary=()
    if [ -f "fuzz/$name.dict" ]; then
        dictionary=("-dict=fuzz/$name.dict")
    fi
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    "build/fuzz/fuzz/$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${dictionary[@]}" "$corpus" 2>&1 | tail -n 20
    rm -rf "$corpus"
done

stage "all tests passed"
