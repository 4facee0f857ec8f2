#!/usr/bin/env bash
# Tests the Windows bundle: its import table, then the Windows host suite under Wine and Xvfb,
# which compares it with the Linux build through belro-platform-exchange.
#   scripts/test-windows.sh [windows build (build/windows)] [linux build (build/release)]
# BELRO_VST3_BUNDLE may name another Windows bundle to test (a Unix path to the bundle folder);
# BELRO_WINDOWS_TESTS may narrow the suite (positive GoogleTest patterns); BELRO_WINEPREFIX may
# name the Wine prefix to run in, such as one that an installer put the plug-in into. The whole
# suite ends with Steinberg's validator for Windows on the bundle, where ../shared/tools has it.
set -euo pipefail
cd "$(dirname "$0")/.."

windows_build="${1:-build/windows}"
linux_build="${2:-build/release}"
bundle="${BELRO_VST3_BUNDLE:-$windows_build/Belro_artefacts/Release/VST3/Belro.vst3}"
module="$bundle/Contents/x86_64-win/Belro.vst3"
suite="$windows_build/tests/windows/belro-windows-host-tests.exe"
exchange_tool="$linux_build/tests/host/belro-platform-exchange"
filter="${BELRO_WINDOWS_TESTS:-*}"

# Only DLLs that every Windows installs; the GCC, C++, thread and zlib runtimes are linked in.
system_dlls="advapi32 comctl32 comdlg32 crypt32 d2d1 dwmapi dwrite dxgi gdi32 imm32 kernel32 msvcrt
    ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version windowscodecs
    wininet winmm winspool ws2_32 wsock32"

check_imports() {
    local imports foreign=()
    imports="$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//')"
    [ -n "$imports" ] || { echo "no import table in $1" >&2; return 1; }
    for dll in $imports; do
        grep -qw "$dll" <<<"$system_dlls" || foreign+=("$dll.dll")
    done
    if [ ${#foreign[@]} -gt 0 ]; then
        echo "$1 imports DLLs that Windows does not ship: ${foreign[*]}" >&2
        return 1
    fi
    echo "$(basename "$1"): $(stat -c %s "$1") bytes, imports $(echo $imports | sed 's/ /.dll, /g').dll"
}

windows_path() {
    # Wine's drive C: is the prefix's drive_c, its drive Z: the Unix root.
    local absolute drive_c
    absolute="$(realpath "$1")"
    drive_c="$(realpath -m "$WINEPREFIX")/drive_c"
    case "$absolute" in
        "$drive_c"/*) absolute="C:${absolute#"$drive_c"}" ;;
        *) absolute="Z:$absolute" ;;
    esac
    echo "${absolute//\//\\}"
}

check_imports "$module"

work="$(mktemp -d)"
exchange="$work/exchange"
mkdir -p "$exchange"
# The editor as the suite saw it on screen and as it painted it stay in the build for a look.
trap 'cp "$exchange"/editor-windows*.png "$windows_build/" 2>/dev/null || true; rm -rf "$work"' EXIT
# The Linux side always loads the Linux build's own bundle.
env -u BELRO_VST3_BUNDLE "$exchange_tool" write "$exchange"

# By default a prefix of its own, so the suite sees a fresh %APPDATA%; no Mono or Gecko installers.
# Wine's crash debugger stays off: with it, a program that crashes can end with status 0.
export WINEPREFIX="${BELRO_WINEPREFIX:-$work/prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d"
# Wine's Recycle Bin is the freedesktop trash under XDG_DATA_HOME: one of the run's own.
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME"
BELRO_EXCHANGE_DIR="$(windows_path "$exchange")" BELRO_VST3_BUNDLE="$(windows_path "$module")"
export BELRO_EXCHANGE_DIR BELRO_VST3_BUNDLE
echo "module: $BELRO_VST3_BUNDLE"

in_wine() {
    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
        status=0
        wine "$@" || status=$?
        wineserver -k
        exit $status' wine "$@"
}

# The suite passes only when it exits with 0 and its own report has every test it lists as run
# and passed, none skipped: a crash can leave the status at 0 but never writes the report.
run_suite() {
    local filter="$1" report="$work/report-$2.xml" expected passed
    expected="$(in_wine "$suite" --gtest_list_tests --gtest_filter="$filter" | grep -c '^  ' || true)"
    [ "$expected" -gt 0 ] || { echo "no test of the suite matches $filter" >&2; return 1; }
    in_wine "$suite" --gtest_filter="$filter" --gtest_output="xml:$(windows_path "$report")"
    [ -f "$report" ] || { echo "the suite wrote no report" >&2; return 1; }
    passed="$(grep '<testcase ' "$report" | grep -c 'status="run" result="completed"' || true)"
    if [ "$passed" != "$expected" ] || grep -q '<failure' "$report"; then
        echo "the suite's report has $passed of $expected tests run and passed" >&2
        return 1
    fi
    echo "report: $passed of $expected tests passed"
}

# With the plug-in on the host's own message thread, JUCE's host on Windows already has the first
# latency report when activation returns; the Linux suite checks the later report it sees there.
# The test of a volume without a Recycle Bin runs alone, with a data folder that cannot be made.
no_bin_test="RecycleBin.withoutABinDeletingLeavesThePresetUntilItIsErased"
run_suite "$filter:-HostIdentity.firstLatencyReportArrivesAsARestartAfterActivation:$no_bin_test" suite
if [ -z "${BELRO_WINDOWS_TESTS:-}" ]; then
    touch "$work/not-a-folder"
    XDG_DATA_HOME="$work/not-a-folder/data" run_suite "$no_bin_test" no-bin
fi

if [ -e "$exchange/windows-state.bin" ]; then
    env -u BELRO_VST3_BUNDLE "$exchange_tool" check "$exchange"
fi

# Steinberg's validator, built for Windows, on the whole suite's bundle; a clone without
# ../shared/tools skips it with one line.
validator="$(cd .. && pwd)/shared/tools/vst3-validator.exe"
if [ -n "${BELRO_WINDOWS_TESTS:-}" ]; then
    exit 0
elif [ ! -f "$validator" ]; then
    echo "vst3-validator.exe: skipped, $(dirname "$validator") does not hold it"
    exit 0
fi
log="$work/vst3-validator.txt"
status=0
in_wine "$validator" -e "$(windows_path "$bundle")" >"$log" 2>&1 || status=$?
result="$(grep -m1 '^Result:' "$log" | tr -d '\r' || true)"
if [ "$status" -ne 0 ] || ! grep -Eq '^Result: [1-9][0-9]* tests passed, 0 tests failed$' <<<"$result"; then
    grep -i "failed" "$log" | head -n 20
    echo "vst3-validator.exe -e under Wine: FAILED (exit status $status, ${result:-no result line})"
    exit 1
fi
echo "vst3-validator.exe -e under Wine: $result"
