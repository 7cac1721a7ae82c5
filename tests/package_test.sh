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
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tf -)
for script in postinst postrm; do
    grep -q " $script" <<<"$info" || fail "no $script in the package"
    grep -qx "\./$script" <<<"$control" || fail "$script not in control"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/idevuva ./usr/libexec/idevuva/idevuva-capture \
            ./usr/bin/idevuva-cli ./usr/share/man/man1/idevuva-cli.1 \
            ./usr/share/applications/idevuva.desktop \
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
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$root/etc"
# The root's own group files, without the group the package makes.
: >"$root/etc/group"
: >"$root/etc/gshadow"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg_root() {
    dpkg --root="$root" --force-depends --force-script-chrootless --force-not-root \
        --log=/dev/null "$@" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; return 1; }
}
dpkg_root -i "$deb" || fail "dpkg -i into the throwaway root failed"
[ -x "$root/usr/bin/idevuva" ] || fail "program not installed"
# The program holds no right; the helper holds exactly cap_net_raw, for root and the
# group idevuva only.
caps=$(getcap "$root/usr/bin/idevuva")
[ -z "$caps" ] || fail "the program has capabilities: '$caps'"
helper=$root/usr/libexec/idevuva/idevuva-capture
caps=$(getcap "$helper")
[ "$caps" = "$helper cap_net_raw=ep" ] || fail "helper capabilities: '$caps'"
grep -q '^idevuva:x:[0-9]*:$' "$root/etc/group" || fail "no group idevuva after install"
gid=$(awk -F: '$1 == "idevuva" { print $3 }' "$root/etc/group")
owner=$(stat -c '%u:%g %a' "$helper")
[ "$owner" = "0:$gid 750" ] || fail "helper owner, group and mode: '$owner' (expected 0:$gid 750)"

dpkg_root --purge idevuva || fail "dpkg --purge failed"
grep -q '^idevuva:' "$root/etc/group" && fail "group idevuva left after purge"
# The root's group files were made above, for the test.
left=$(cd "$root" && find . -mindepth 1 \( -path ./var/lib/dpkg -prune -o -path ./etc -prune \) -o -type f -print)
[ -z "$left" ] || fail "files left after removal: $left"
left_dirs=$(cd "$root" && find ./usr -mindepth 1 2>/dev/null || true)
[ -z "$left_dirs" ] || fail "folders left after removal: $left_dirs"
echo "package installs the helper with cap_net_raw for the group idevuva and removes cleanly"
