#!/usr/bin/env bash
# Compiles the Windows installer (packaging/windows/Belro.nsi) with makensis.
#   scripts/make-installer.sh <stage folder> <version> <installer .exe>
# The stage folder holds what the Windows zip holds: Belro.vst3, README.md, LICENSE and
# LICENSE-Michroma-OFL.txt. The installer lists the bundle's files one by one, so that the
# uninstaller removes exactly those.
set -euo pipefail

stage="$(realpath "$1")"
version="$2"
output="$(realpath -m "$3")"
cd "$(dirname "$0")/.."
script="$PWD/packaging/windows/Belro.nsi"
profile_url="$(sed -n 's/^set(BELRO_PROFILE_URL "\([^"]*\)".*/\1/p' CMakeLists.txt)"

files="$(mktemp --suffix=.nsh)"
trap 'rm -f "$files"' EXIT

# makensis reads Unix paths for the sources; the targets are Windows paths.
windows() { echo "${1//\//\\}"; }

list_bundle() {
    echo '!macro InstallBundle'
    (cd "$stage" && find Belro.vst3 -type d | LC_ALL=C sort) | while read -r dir; do
        echo "    SetOutPath \"\${VST3_DIR}\\$(windows "$dir")\""
        (cd "$stage" && find "$dir" -maxdepth 1 -type f | LC_ALL=C sort) | while read -r file; do
            echo "    File \"$stage/$file\""
        done
    done
    echo '!macroend'
    echo '!macro UninstallBundle'
    (cd "$stage" && find Belro.vst3 -type f | LC_ALL=C sort) | while read -r file; do
        echo "    Delete \"\${VST3_DIR}\\$(windows "$file")\""
    done
    (cd "$stage" && find Belro.vst3 -type d | LC_ALL=C sort -r) | while read -r dir; do
        echo "    RMDir \"\${VST3_DIR}\\$(windows "$dir")\""
    done
    echo '!macroend'
}

list_bundle >"$files"
size_kb="$(du -sk --apparent-size "$stage" | cut -f1)"

makensis -V2 -NOCD \
    "-DVERSION=$version" "-DSTAGE=$stage" "-DFILES=$files" "-DSIZE_KB=$size_kb" \
    "-DPROFILE_URL=$profile_url" "-DOUTFILE=$output" "$script"
