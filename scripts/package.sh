#!/usr/bin/env bash
# Builds what is missing of the Linux and the Windows release and writes every distributable
# artefact into one folder, one function per artefact, then a table of sizes and checksums:
#   scripts/package.sh [output folder (default out/release)]
#   Belro-<version>-windows-x64.zip          the Windows VST3 bundle, README and licences
#   Belro-<version>-windows-x64-setup.exe    the Windows installer (scripts/make-installer.sh)
#   Belro-<version>-linux-x86_64.tar.gz      the Linux VST3 bundle, README and licences
#   belro_<version>_amd64.deb                Debian package: VST3 to /usr/lib/vst3/, LV2 to /usr/lib/lv2/
#   SHA256SUMS
# <version> is the CMake project version. Every time stamp inside the artefacts is
# SOURCE_DATE_EPOCH (by default the commit's time), so that two runs from one commit write the
# same bytes. BELRO_LINUX_BUILD (default build/release) and BELRO_WINDOWS_BUILD (default
# build/windows) name the build folders; BELRO_PACKAGE_ONLY=1 packs them as they are, without
# building.
set -euo pipefail
cd "$(dirname "$0")/.."

version="$(bash scripts/version.sh)"
out="$(mkdir -p "${1:-out/release}" && realpath "${1:-out/release}")"
linux_build="${BELRO_LINUX_BUILD:-build/release}"
windows_build="${BELRO_WINDOWS_BUILD:-build/windows}"
bundle_path="Belro_artefacts/Release/VST3/Belro.vst3"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
# zip stores local times.
export TZ=UTC LC_ALL=C.UTF-8
umask 022

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Files and folders as the archives should hold them: no write bits for others, one time stamp.
normalise() {
    chmod -R u+rwX,go+rX,go-w "$1"
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# A folder named like the archive, holding the bundle, the README and the licences.
stage() {
    local name="$1" bundle="$2"
    mkdir -p "$work/$name"
    cp -r "$bundle" "$work/$name/Belro.vst3"
    cp README.md LICENSE "$work/$name/"
    cp resources/fonts/OFL.txt "$work/$name/LICENSE-Michroma-OFL.txt"
    find "$work/$name" -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
    find "$work/$name" -name '*.so' -exec chmod 644 {} +
    normalise "$work/$name"
}

package_windows() {
    local name="Belro-$version-windows-x64"
    stage "$name" "$windows_build/$bundle_path"
    rm -f "$out/$name.zip"
    (cd "$work" && find "$name" | sort | zip -qX -@ "$out/$name.zip")
    echo "$out/$name.zip"
    bash scripts/make-installer.sh "$work/$name" "$version" "$out/$name-setup.exe"
    echo "$out/$name-setup.exe"
}

package_linux() {
    local name="Belro-$version-linux-x86_64"
    stage "$name" "$linux_build/$bundle_path"
    tar -C "$work" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner -c "$name" | gzip -9n >"$out/$name.tar.gz"
    echo "$out/$name.tar.gz"
}

# The package's tree as `cmake --install` lays it out, stripped, with the Debian changelog and
# the lintian overrides; dpkg-gencontrol writes the control file with the dependencies that
# dpkg-shlibdeps finds and the installed size, dpkg-deb the package.
debian_package() {
    local source="$work/deb-source" root="$work/deb-source/debian/belro" doc debian_version
    debian_version="$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)"
    if [ "${debian_version%-*}" != "$version" ]; then
        echo "packaging/debian/changelog's last entry is $debian_version, the project is $version" >&2
        return 1
    fi
    DESTDIR="$root" cmake --install "$linux_build" --prefix /usr >/dev/null
    find "$root" -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
    find "$root" -name '*.so' -exec chmod 644 {} +
    doc="$root/usr/share/doc/belro"
    gzip -9nc packaging/debian/changelog >"$doc/changelog.Debian.gz"
    install -D -m 644 packaging/debian/lintian-overrides "$root/usr/share/lintian/overrides/belro"

    mkdir -p "$source/debian"
    cp packaging/debian/control packaging/debian/changelog "$source/debian/"
    # dpkg-shlibdeps looks for the tree's DEBIAN folder, which comes after the installed size.
    (cd "$source" && dpkg-shlibdeps -T"$source/debian/substvars" \
        -edebian/belro/usr/lib/vst3/Belro.vst3/Contents/x86_64-linux/Belro.so -edebian/belro/usr/lib/lv2/Belro.lv2/libBelro.so \
        2> >(grep -v "should already be installed in their package's directory" >&2))
    # Written to stdout, so that the installed size counts the package's files and nothing else.
    (cd "$source" && dpkg-gencontrol -pbelro -P"$root" -T"$source/debian/substvars" -O >"$work/control")
    mkdir "$root/DEBIAN"
    mv "$work/control" "$root/DEBIAN/control"
    (cd "$root" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
    normalise "$root"
    dpkg-deb --root-owner-group -Zxz --build "$root" "$out/belro_${version}_amd64.deb" >/dev/null
    echo "$out/belro_${version}_amd64.deb"
}

checksums() {
    (cd "$out" && sha256sum "Belro-$version-windows-x64.zip" "Belro-$version-windows-x64-setup.exe" \
        "Belro-$version-linux-x86_64.tar.gz" "belro_${version}_amd64.deb" >SHA256SUMS)
    echo
    printf '%-40s %10s  %s\n' file bytes sha256
    while read -r sum file; do
        printf '%-40s %10s  %s\n' "$file" "$(stat -c %s "$out/$file")" "$sum"
    done <"$out/SHA256SUMS"
}

if [ "${BELRO_PACKAGE_ONLY:-0}" != 1 ]; then
    bash scripts/install-deps.sh
    bash scripts/build.sh "$linux_build" -DCMAKE_BUILD_TYPE=Release
    bash scripts/build-windows.sh "$windows_build"
fi
package_linux
debian_package
package_windows
checksums
