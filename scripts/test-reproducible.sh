#!/usr/bin/env bash
# Packs the same builds twice, each time from a fresh clone of this commit in a folder of its own,
# under another time zone, umask and clock, and compares the artefacts byte for byte.
#   scripts/test-reproducible.sh [linux build (build/release)] [windows build (build/windows)]
# The builds themselves are deterministic through SOURCE_DATE_EPOCH (scripts/build.sh); this
# check covers what package.sh adds around them.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build="$(realpath "${1:-build/release}")"
windows_build="$(realpath "${2:-build/windows}")"
commit="$(git rev-parse HEAD)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pack() {
    local clone="$work/$1" zone="$2" mask="$3"
    git clone -q --no-checkout "$PWD" "$clone"
    (
        umask "$mask"
        cd "$clone"
        git checkout -q "$commit"
        env -u SOURCE_DATE_EPOCH TZ="$zone" BELRO_PACKAGE_ONLY=1 \
            BELRO_LINUX_BUILD="$linux_build" BELRO_WINDOWS_BUILD="$windows_build" \
            bash scripts/package.sh "$clone/out" >/dev/null 2>&1
    )
}

pack first UTC 022
sleep 2
pack second/one/level/deeper Pacific/Kiritimati 077

status=0
for artefact in "$work/first/out"/*; do
    name="$(basename "$artefact")"
    other="$work/second/one/level/deeper/out/$name"
    if cmp -s "$artefact" "$other"; then
        echo "identical: $name ($(stat -c %s "$artefact") bytes)"
    else
        echo "DIFFERENT: $name, $(cmp -l "$artefact" "$other" 2>/dev/null | wc -l) bytes differ" >&2
        status=1
    fi
done
exit "$status"
