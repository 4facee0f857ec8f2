#!/usr/bin/env bash
# Checks the Debian package as Debian's tools and a user see it: lintian with no error and no
# warning (its overrides travel in the package), Section sound, the version, the Debian changelog,
# stripped modules and an Installed-Size that counts its files the way dpkg does.
#   scripts/test-debian-package.sh [package (out/release/belro_<version>_amd64.deb)]
set -euo pipefail
cd "$(dirname "$0")/.."

version="$(bash scripts/version.sh)"
deb="${1:-out/release/belro_${version}_amd64.deb}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

lintian --allow-root --fail-on error,warning --display-info "$deb" || fail "lintian found errors or warnings"
# Overridden tags count as failures once shown, so they are listed in a run of their own.
lintian --allow-root --fail-on none --show-overrides "$deb" | grep '^O:' || true
echo "lintian: no error, no warning"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
case "$(field Version)" in
    "$version"-[0-9]*) ;;
    *) fail "Version $(field Version) is not the project's $version" ;;
esac

dpkg-deb --extract "$deb" "$work/root"
gzip -t "$work/root/usr/share/doc/belro/changelog.Debian.gz" || fail "no changelog.Debian.gz"
while read -r module; do
    sections="$(readelf -S --wide "$module")"
    if grep -qE ' \.(symtab|debug_[a-z]+|comment) ' <<<"$sections"; then
        fail "${module#"$work/root"} is not stripped"
    fi
done < <(find "$work/root" -name '*.so')
grep -q 'doap:revision "'"$version"'"' "$work/root/usr/lib/lv2/Belro.lv2/dsp.ttl" ||
    fail "the LV2 description does not name version $version"

# dpkg's count: each file in KiB rounded up, every directory 1.
counted="$(find "$work/root" -printf '%y %s\n' | awk '{ kib += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print kib }')"
[ "$(field Installed-Size)" = "$counted" ] || fail "Installed-Size $(field Installed-Size), the files take $counted KiB"
echo "$(basename "$deb"): Version $(field Version), Section sound, Installed-Size $counted KiB, modules stripped"
