#!/usr/bin/env bash
# The Debian package: built by cpack from the given build tree, checked with dpkg-deb,
# installed into a throwaway root and removed again.
#
#   tests/package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/idevuva-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null) || fail "cpack failed"
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package built"
echo "package: $(basename "$deb")"

info=$(dpkg-deb --info "$deb")
for dep in libpcap0.8 libqt5widgets5 libqt5network5 libcap2-bin; do
    grep -q "Depends:.*$dep" <<<"$info" || fail "Depends lacks $dep"
done
grep -q ' postinst' <<<"$info" || fail "no postinst in the package"
dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | grep -q '^\./postinst$' || fail "postinst not in control"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/idevuva ./usr/share/applications/idevuva.desktop \
            ./usr/share/icons/hicolor/256x256/apps/idevuva.png \
            ./usr/share/icons/hicolor/scalable/apps/idevuva.svg; do
    grep -qx "$path" <<<"$contents" || fail "package lacks $path"
done

dpkg-deb -x "$deb" "$work/extract"
desktop-file-validate "$work/extract/usr/share/applications/idevuva.desktop" ||
    fail "desktop entry does not validate"
grep -q '^Categories=Network;Utility;$' "$work/extract/usr/share/applications/idevuva.desktop" ||
    fail "desktop entry categories"

# A throwaway root with an empty package database; the maintainer scripts run from here
# with DPKG_ROOT pointing at it.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg_root() {
    dpkg --root="$root" --force-depends --force-script-chrootless --force-not-root \
        --log=/dev/null "$@" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; return 1; }
}
dpkg_root -i "$deb" || fail "dpkg -i into the throwaway root failed"
[ -x "$root/usr/bin/idevuva" ] || fail "program not installed"
caps=$(getcap "$root/usr/bin/idevuva")
grep -q 'cap_net_admin,cap_net_raw=eip' <<<"$caps" || fail "capabilities not granted: '$caps'"

dpkg_root --purge idevuva || fail "dpkg --purge failed"
left=$(cd "$root" && find . -mindepth 1 \( -path ./var/lib/dpkg -prune \) -o -type f -print)
[ -z "$left" ] || fail "files left after removal: $left"
left_dirs=$(cd "$root" && find ./usr -mindepth 1 2>/dev/null || true)
[ -z "$left_dirs" ] || fail "folders left after removal: $left_dirs"
echo "package installs with capabilities and removes cleanly"
