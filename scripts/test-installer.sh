#!/usr/bin/env bash
# Runs the Windows installer under Wine, in a fresh prefix, the way a user and an upgrade would:
#   scripts/test-installer.sh [archive folder (out/release)] [windows build] [linux build]
# 1. A silent install; the Windows host suite then loads the plug-in from
#    C:\Program Files\Common Files\VST3 and renders the drum loop, which also writes the factory
#    presets into %APPDATA%.
# 2. A silent uninstall: nothing of ours stays in Program Files or under the uninstall key, and
#    the presets in %APPDATA% (a user preset among them) are all still there.
# 3. An upgrade: an installer of a lower version whose bundle has one file more, then this one.
#    The key then names this version, the older version's extra file is gone and the module is
#    this version's; a last uninstall leaves nothing again.
# 4. An upgrade of an install in a folder of the user's choice (/D=C:\Custom\Belro): this version
#    stays in that folder, and its uninstaller there leaves nothing again.
set -euo pipefail
cd "$(dirname "$0")/.."

archives="${1:-out/release}"
windows_build="${2:-build/windows}"
linux_build="${3:-build/release}"
version="$(bash scripts/version.sh)"
older_version="0.9.0"
name="Belro-$version-windows-x64"
installer="$(realpath "$archives/$name-setup.exe")"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Belro'

dpkg --compare-versions "$older_version" lt "$version"

work="$(mktemp -d)"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# Wine's crash debugger stays off: with it, a program that crashes can end with status 0.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d"
program_files="$WINEPREFIX/drive_c/Program Files"
installed="$program_files/Common Files/VST3/Belro.vst3"
module="Contents/x86_64-win/Belro.vst3"

# The uninstaller starts a copy of itself from %TEMP% and returns: wait for every process.
run() {
    local status=0
    wine "$@" || status=$?
    wineserver -w
    return "$status"
}

registered() {
    wine reg query "$key" /v "$1" /reg:64 2>/dev/null | sed -n 's/.*REG_SZ *//p' | tr -d '\r'
}

registered_version() {
    registered DisplayVersion
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expect_nothing_of_ours() {
    local left
    left="$(find "$program_files" -ipath '*belro*' -o -ipath '*ostrel works*')"
    [ -z "$left" ] || fail "left in Program Files: $left"
    if wine reg query "$key" /reg:64 >/dev/null 2>&1; then
        fail "the uninstall key is still there"
    fi
    echo "nothing of ours in Program Files, no uninstall key"
}

uninstall() {
    run "C:\\Program Files\\Ostrel Works\\Belro\\uninstall.exe" /S
}

wineboot -i >/dev/null 2>&1
wineserver -w
appdata="$(realpath "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming")"
presets="$appdata/Ostrel Works/Belro"

echo "--- silent install of $version"
run "$installer" /S
[ -f "$installed/$module" ] || fail "no module at $installed/$module"
[ "$(registered_version)" = "$version" ] || fail "the uninstall key names '$(registered_version)'"
wine reg query "$key" /reg:64 | tr -d '\r' | sed '/^$/d'
find "$program_files" -ipath '*belro*' | sed "s|^$program_files|Program Files|" | sort

echo "--- the installed plug-in in the Windows host"
BELRO_WINEPREFIX="$WINEPREFIX" BELRO_VST3_BUNDLE="$installed" \
    BELRO_WINDOWS_TESTS='HostIdentity.bundlePublishesTheProductIdentity:WindowsHost.factoryPresetsAreInstalledUnderTheRoamingApplicationData:WindowsHost.drumRenderMatchesTheLinuxBuildWithinAMillionthOfFullScale' \
    bash scripts/test-windows.sh "$windows_build" "$linux_build"
mkdir -p "$presets/User"
cp "$presets/Factory/add-body.blro" "$presets/User/Mine.blro"
preset_count="$(find "$presets" -name '*.blro' | wc -l)"

echo "--- silent uninstall"
uninstall
expect_nothing_of_ours
[ "$(find "$presets" -name '*.blro' | wc -l)" = "$preset_count" ] || fail "the uninstaller touched the presets"
echo "$preset_count presets still in %APPDATA%\\Ostrel Works\\Belro"

echo "--- upgrade from $older_version"
older="$work/older"
unzip -q "$archives/$name.zip" -d "$older"
mkdir -p "$older/$name/Belro.vst3/Contents/Resources"
echo "only in $older_version" >"$older/$name/Belro.vst3/Contents/Resources/older.txt"
bash scripts/make-installer.sh "$older/$name" "$older_version" "$work/older-setup.exe"
run "$work/older-setup.exe" /S
[ "$(registered_version)" = "$older_version" ] || fail "the older installer registered '$(registered_version)'"
[ -f "$installed/Contents/Resources/older.txt" ] || fail "the older installer did not install its extra file"
echo "$older_version installed"
run "$installer" /S
[ "$(registered_version)" = "$version" ] || fail "after the upgrade the key names '$(registered_version)'"
[ ! -e "$installed/Contents/Resources" ] || fail "the older version's files stayed"
cmp "$installed/$module" "$older/$name/Belro.vst3/$module" || fail "the installed module is not this version's"
echo "upgraded in place to $version"
uninstall
expect_nothing_of_ours

echo "--- upgrade of an install in C:\\Custom\\Belro"
custom='C:\Custom\Belro'
custom_folder="$WINEPREFIX/drive_c/Custom/Belro"
run "$work/older-setup.exe" /S "/D=$custom"
[ -f "$custom_folder/uninstall.exe" ] || fail "the older installer did not install into $custom"
run "$installer" /S
[ "$(registered_version)" = "$version" ] || fail "after the upgrade the key names '$(registered_version)'"
[ "$(registered InstallLocation)" = "$custom" ] || fail "the upgrade moved the install to '$(registered InstallLocation)'"
for file in uninstall.exe README.md LICENSE.txt LICENSE-Michroma-OFL.txt; do
    [ -f "$custom_folder/$file" ] || fail "the upgrade left no $file in $custom"
done
[ ! -e "$program_files/Ostrel Works" ] || fail "the upgrade installed into Program Files\\Ostrel Works"
echo "upgraded in $custom"
run "$custom\\uninstall.exe" /S
expect_nothing_of_ours
[ ! -e "$custom_folder" ] || fail "the uninstaller left $custom"
