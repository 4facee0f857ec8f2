#!/usr/bin/env bash
# The main job: builds everything, then renders the drum loop that ships in resources/audio
# through four factory presets of different character with belro-render, the command-line
# VST3 host. Writes one WAV and one waveform plot per preset and a summary table.
#   scripts/demo.sh [output folder]     (default: out/demo)
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-out/demo}"
build="${BELRO_BUILD_DIR:-build/release}"

bash scripts/install-deps.sh
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release

render="$build/tools/render/belro-render"
bundle="$(cd "$build" && pwd)/Belro_artefacts/Release/VST3/Belro.vst3"
loop=resources/audio/drum-loop.wav
presets=("Add Punch & Flavour" "Drum Ambience" "Lows Go Boom" "Squash")

mkdir -p "$out"
summary="$out/summary.md"
{
    echo "| preset | peak before | peak after | RMS before | RMS after | crest before | crest after |"
    echo "|---|---|---|---|---|---|---|"
} >"$summary"

for preset in "${presets[@]}"; do
    name="$(echo "$preset" | tr '[:upper:]' '[:lower:]' | tr -cs 'a-z0-9' '-' | sed 's/-$//')"
    echo
    echo "=== $preset"
    report="$("$render" --bundle "$bundle" --preset "$preset" --plot "$out/$name.png" "$loop" "$out/$name.wav")"
    echo "$report"
    # belro-render prints "input|output  <peak dBFS> <RMS dBFS> <crest dB>".
    read -r _ peakIn rmsIn crestIn <<<"$(grep '^input ' <<<"$report")"
    read -r _ peakOut rmsOut crestOut <<<"$(grep '^output ' <<<"$report")"
    echo "| $preset | $peakIn dBFS | $peakOut dBFS | $rmsIn dBFS | $rmsOut dBFS | $crestIn dB | $crestOut dB |" >>"$summary"
done

echo
echo "Bundle: $bundle"
echo "Install for your user: mkdir -p ~/.vst3 && cp -r \"$bundle\" ~/.vst3/"
echo
echo "Renders, plots and this table are in $out/:"
cat "$summary"
