#!/usr/bin/env bash
# Runs the two outside plug-in validators on a built bundle, when they are present beside the
# project (../shared/tools); a clone without them skips with one line.
#   scripts/validate.sh [bundle]
set -euo pipefail
cd "$(dirname "$0")/.."

bundle="${1:-build/release/Belro_artefacts/Release/VST3/Belro.vst3}"
tools="$(cd .. && pwd)/shared/tools"
validator="$tools/vst3-validator"
pluginval="$tools/pluginval"

if [ ! -x "$validator" ] || [ ! -x "$pluginval" ]; then
    echo "validators: skipped, $tools does not hold vst3-validator and pluginval"
    exit 0
fi

# pluginval loads the plug-in, which writes its preset folders into the home.
HOME="$(mktemp -d)"
export HOME
log="$(mktemp -d)"
trap 'rm -rf "$HOME" "$log"' EXIT

status=0

if "$validator" -e "$bundle" >"$log/vst3-validator.txt" 2>&1; then
    grep -m1 "^Result:" "$log/vst3-validator.txt"
else
    grep -m1 "^Result:" "$log/vst3-validator.txt" || true
    grep -i "failed" "$log/vst3-validator.txt" | head -n 20
    echo "vst3-validator -e: FAILED"
    status=1
fi

# With --randomise, pluginval's state test sets off-grid values on switches and expects them back,
# but a switch stores 0 or 1: such a failure, and only it, is tolerated.
only_snapped_switches() {
    local failures
    failures="$(grep "^!!! Test" "$1" || true)"
    [ -n "$failures" ] || return 1
    ! grep -v -E "(Solo Button [123]|Mute Button [123]|Bypass|Off Param [123]) not restored on setStateInformation" <<<"$failures" | grep -q .
}

run_pluginval() {
    local name="$1"
    shift
    local out="$log/pluginval-$name.txt"
    if xvfb-run -a -s "-screen 0 1920x1080x24" "$pluginval" --strictness-level 10 "$@" --validate "$bundle" >"$out" 2>&1; then
        echo "pluginval $name: $(tail -n 1 "$out")"
    elif [ "$name" != "strict" ] && only_snapped_switches "$out"; then
        echo "pluginval $name: tolerated, only switches came back snapped to their steps"
    else
        grep -E "^!!!|FAILED|^\*\*\*" "$out" | head -n 20 || tail -n 20 "$out"
        echo "pluginval $name: FAILED"
        status=1
    fi
}

run_pluginval strict
for seed in 1 2 3; do
    run_pluginval "randomised, seed $seed" --randomise --random-seed "$seed"
done

exit "$status"
