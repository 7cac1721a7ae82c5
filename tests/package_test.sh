#!/usr/bin/env bash
# The Debian package: built by cpack from the given build tree, checked with dpkg-deb,
# lintian and appstreamcli, installed into a throwaway root and removed again.
#
#   tests/package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
work=$(mktemp -d /tmp/idevuva-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null) || fail "cpack failed"
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package built"
echo "package: $(basename "$deb")"

info=$(dpkg-deb --info "$deb")
for dep in libpcap0.8 libseccomp2 libqt5widgets5 libqt5network5 libcap2-bin qttranslations5-l10n; do
    grep -q "Depends:.*$dep" <<<"$info" || fail "Depends lacks $dep"
done
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tf -)
for script in postinst postrm; do
    grep -q " $script" <<<"$info" || fail "no $script in the package"
    grep -qx "\./$script" <<<"$control" || fail "$script not in control"
done

# Debian's package checker: no error and no warning (informational tags may stay).
# Tags are lines "E: ...", "W: ...", "I: ..."; status 2 means an error or warning.
status=0
lintian_out=$(lintian --fail-on error,warning --display-info --no-tag-display-limit "$deb" 2>&1) || status=$?
grep -E '^[A-Z]: ' <<<"$lintian_out" || true
case $status in
    0) ;;
    2) fail "lintian reports errors or warnings" ;;
    *) fail "lintian did not run ($status): $lintian_out" ;;
esac
grep -qE '^[EW]: ' <<<"$lintian_out" && fail "lintian reports errors or warnings"
# Built with Debian's hardening flags: lintian finds nothing bound late or unfortified.
grep -E 'hardening-no-(bindnow|fortify-functions|relro|pie)' <<<"$lintian_out" &&
    fail "lintian finds programs built without hardening"

listing=$(dpkg-deb --contents "$deb")
contents=$(awk '{print $6}' <<<"$listing")
metainfo=./usr/share/metainfo/example.varnel.idevuva.metainfo.xml
for path in ./usr/bin/idevuva ./usr/libexec/idevuva/idevuva-capture \
            ./usr/bin/idevuva-cli ./usr/share/bash-completion/completions/idevuva-cli \
            ./usr/share/man/man1/idevuva.1.gz ./usr/share/man/man1/idevuva-cli.1.gz \
            ./usr/share/doc/idevuva/copyright ./usr/share/doc/idevuva/changelog.gz \
            ./usr/share/applications/idevuva.desktop "$metainfo" \
            ./usr/share/icons/hicolor/256x256/apps/idevuva.png \
            ./usr/share/icons/hicolor/scalable/apps/idevuva.svg ./usr/lib/tmpfiles.d/idevuva.conf \
            ./lib/systemd/system/run-idevuva.mount \
            ./lib/systemd/system/systemd-tmpfiles-setup.service.d/idevuva.conf; do
    grep -qx "$path" <<<"$contents" || fail "package lacks $path"
done
# The package ships the helper like any program; postinst restricts it (below).
helper_entry=$(awk '$6 == "./usr/libexec/idevuva/idevuva-capture" { print $1, $2 }' <<<"$listing")
[ "$helper_entry" = "-rwxr-xr-x root/root" ] || fail "helper in the package: '$helper_entry'"

# `cmake --install` puts the same files in the same places.
DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"
installed=$(cd "$work/destdir" && find . -mindepth 1 ! -type d | sort)
packaged=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$installed" = "$packaged" ] ||
    fail "cmake --install and the package differ: $(diff <(echo "$packaged") <(echo "$installed") | grep '^[<>]')"

dpkg-deb -x "$deb" "$work/extract"
# PIE, stack protector, fortified functions, read-only relocations bound at start. Not
# the control-flow property: Debian 12's C start files lack it, so no program built there
# has it (hardening-check /usr/bin/ls fails that check too).
for program in usr/bin/idevuva usr/bin/idevuva-cli usr/libexec/idevuva/idevuva-capture; do
    hardening-check --nocfprotection "$work/extract/$program" || fail "hardening-check: $program"
done
# The shipped programs look for the helper beside themselves and in ../libexec/idevuva
# only: the helper of the build tree is no place of theirs (in any build).
for program in idevuva idevuva-cli; do
    for encoding in s l; do # 8-bit and UTF-16 (Qt's string literals) texts
        if strings -a -e "$encoding" "$work/extract/usr/bin/$program" |
            grep -qF "$build/app/idevuva-capture"; then
            fail "$program names the build tree's helper"
        fi
    done
done
desktop-file-validate "$work/extract/usr/share/applications/idevuva.desktop" ||
    fail "desktop entry does not validate"
grep -q '^Categories=Network;Utility;$' "$work/extract/usr/share/applications/idevuva.desktop" ||
    fail "desktop entry categories"
head -n 1 "$work/extract/usr/share/doc/idevuva/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright file is not machine-readable"
# The changelog's newest entry is this version.
version=$(dpkg-deb -f "$deb" Version)
logged=$(zcat "$work/extract/usr/share/doc/idevuva/changelog.gz" | dpkg-parsechangelog -l - -S Version) ||
    fail "changelog does not parse"
[ "$logged" = "$version" ] || fail "changelog's newest entry is $logged, the package is $version"

# AppStream: the metadata alone, then with the installed tree (its desktop entry).
appstream_check() { # what [appstreamcli arguments...]
    local what=$1 out status=0; shift
    out=$(appstreamcli "$@" 2>&1) || status=$?
    echo "$out"
    grep -qE '^\s*[EW]: ' <<<"$out" && fail "appstreamcli $what reports errors or warnings"
    [ "$status" = 0 ] || fail "appstreamcli $what failed ($status)"
}
appstream_check validate validate --no-net "$work/extract/${metainfo#./}"
appstream_check validate-tree validate-tree --no-net "$work/extract"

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

# The helpers' shared limits are made on every configure, whatever becomes of the
# capability: the group's directory with its slots and pacing state (in a root of its
# own, as files; on a host, on the small tmpfs of run-idevuva.mount).
run_dir_made() { # case
    local gid made
    gid=$(awk -F: '$1 == "idevuva" { print $3 }' "$root/etc/group")
    [ -n "$gid" ] || fail "$1: no group idevuva"
    made=$(cd "$root/run/idevuva" 2>/dev/null && stat -c '%n %a %u:%g' . slot-0 slot-7 pacing) ||
        fail "$1: /run/idevuva not made"
    [ "$made" = ". 750 0:$gid"$'\n'"slot-0 640 0:$gid"$'\n'"slot-7 640 0:$gid"$'\n'"pacing 660 0:$gid" ] ||
        fail "$1: /run/idevuva as made: $made"
}
run_dir_made "a fresh install"

# Without its helper, an installed program says where it looked for it (on a segment of
# its own, as every run of the program in the tests).
mv "$helper" "$work/helper.away"
status=0
said=$("$src/tools/segment.sh" -- "$root/usr/bin/idevuva-cli" list --interface nosuch0 2>&1) || status=$?
mv "$work/helper.away" "$helper"
[ "$status" = 1 ] || fail "idevuva-cli without its helper: status $status: $said"
looked="no idevuva-capture at $root/usr/bin/idevuva-capture or $root/usr/libexec/idevuva/idevuva-capture"
grep -qF "$looked" <<<"$said" || fail "idevuva-cli without its helper says: $said"

# The helpers' shared limits: a directory only the group enters, slots and one pacing
# state, the group's.
tmpfiles=$root/usr/lib/tmpfiles.d/idevuva.conf
grep -qx 'd /run/idevuva 0750 root idevuva -' "$tmpfiles" || fail "tmpfiles.d: no /run/idevuva"
[ "$(grep -c '^f /run/idevuva/slot-[0-9]* 0640 root idevuva -$' "$tmpfiles")" -ge 2 ] ||
    fail "tmpfiles.d: no slots"
grep -qx 'f /run/idevuva/pacing 0660 root idevuva -' "$tmpfiles" || fail "tmpfiles.d: no pacing state"
# ... on a file system of its own, small enough for the helper (at most 1 MiB), mounted
# before the tmpfiles.d entry is made.
mount_unit=$root/lib/systemd/system/run-idevuva.mount
grep -qx 'Where=/run/idevuva' "$mount_unit" || fail "mount unit: not /run/idevuva"
grep -qx 'Type=tmpfs' "$mount_unit" || fail "mount unit: not a tmpfs"
grep -qx 'Options=mode=0750,size=256k,nr_inodes=64,nosuid,nodev,noexec' "$mount_unit" ||
    fail "mount unit: options"
grep -qx 'Options=mode=0750,size=256k,nr_inodes=64,nosuid,nodev,noexec' \
    <(sed -n 's/^run_options=/Options=/p' "$src/packaging/postinst") ||
    fail "postinst mounts the directory otherwise than the mount unit"
grep -qx 'Wants=run-idevuva.mount' "$root/lib/systemd/system/systemd-tmpfiles-setup.service.d/idevuva.conf" ||
    fail "the tmpfiles.d entry is not made on the mount"

dpkg_root --purge idevuva || fail "dpkg --purge failed"
# A system group stays when the package goes, as Debian does: its number handed out
# again would give the files it still owns to another group.
grep -q "^idevuva:x:$gid:\$" "$root/etc/group" || fail "purge removed the group idevuva"
# The root's group files were made above, for the test.
left=$(cd "$root" && find . -mindepth 1 \( -path ./var/lib/dpkg -prune -o -path ./etc -prune \) -o -type f -print)
[ -z "$left" ] || fail "files left after removal: $left"
left_dirs=$(cd "$root" && find ./usr -mindepth 1 2>/dev/null || true)
[ -z "$left_dirs" ] || fail "folders left after removal: $left_dirs"

# A root whose group idevuva an administrator made, a system group: the package gives
# the helper to that group, and purging leaves the group alone.
echo 'idevuva:x:942:' >"$root/etc/group"
echo 'idevuva:!::' >"$root/etc/gshadow"
dpkg_root -i "$deb" || fail "dpkg -i with the group present failed"
owner=$(stat -c '%u:%g %a' "$helper")
[ "$owner" = "0:942 750" ] || fail "helper owner, group and mode: '$owner' (expected 0:942 750)"
[ "$(getcap "$helper")" = "$helper cap_net_raw=ep" ] || fail "helper capabilities: '$(getcap "$helper")'"
[ "$(grep -c '^idevuva:' "$root/etc/group")" = 1 ] || fail "group idevuva made a second time"
dpkg_root --purge idevuva || fail "dpkg --purge failed"
grep -qx 'idevuva:x:942:' "$root/etc/group" || fail "purge removed the group the package did not make"
left=$(cd "$root" && find . -mindepth 1 \( -path ./var/lib/dpkg -prune -o -path ./etc -prune \) -o ! -type d -print)
[ -z "$left" ] || fail "files left after the second removal: $left"
[ ! -e "$root/usr" ] || fail "folders left after the second removal: $(cd "$root" && find ./usr)"

# A system group idevuva whose number another group shares (one a directory service
# also has, say): whoever is in the other group could run the helper. Nothing granted.
printf 'idevuva:x:943:\nldapstaff:x:943:\n' >"$root/etc/group"
dpkg_root -i "$deb" || fail "dpkg -i with a shared gid failed"
grep -q 'the number of the group idevuva (gid 943) is also the group ldapstaff' "$work/dpkg.out" ||
    fail "no warning about the shared gid: $(cat "$work/dpkg.out")"
owner=$(stat -c '%u:%g %a' "$helper")
[ "$owner" = "0:0 755" ] || fail "helper given to a shared gid: '$owner'"
[ -z "$(getcap "$helper")" ] || fail "helper capable for a shared gid: '$(getcap "$helper")'"
run_dir_made "a shared gid"
dpkg_root --purge idevuva || fail "dpkg --purge failed"

# A group idevuva in the users' range is no system group: the helper is left as shipped,
# without the capability (only root can capture), and the administrator is told why.
echo 'idevuva:x:4242:' >"$root/etc/group"
dpkg_root -i "$deb" || fail "dpkg -i with a users' group idevuva failed"
grep -q 'the group idevuva (gid 4242) is not a system group' "$work/dpkg.out" ||
    fail "no warning about the users' group idevuva: $(cat "$work/dpkg.out")"
owner=$(stat -c '%u:%g %a' "$helper")
[ "$owner" = "0:0 755" ] || fail "helper given to a users' group: '$owner'"
[ -z "$(getcap "$helper")" ] || fail "helper capable for a users' group: '$(getcap "$helper")'"
run_dir_made "a users' group idevuva"
dpkg_root --purge idevuva || fail "dpkg --purge failed"
grep -qx 'idevuva:x:4242:' "$root/etc/group" || fail "purge removed the group the package did not make"

# An administrator's dpkg-statoverride for the helper stays, through every configure;
# the package only adds the capability, and makes the group and the shared limits (the
# root has no group idevuva yet).
: >"$root/etc/group"
: >"$root/etc/gshadow"
dpkg-statoverride --root "$root" --force-all --add '#0' '#4242' 0710 /usr/libexec/idevuva/idevuva-capture ||
    fail "dpkg-statoverride --add failed"
for round in install reinstall; do
    dpkg_root -i "$deb" || fail "dpkg -i ($round) with a statoverride failed"
    owner=$(stat -c '%u:%g %a' "$helper")
    [ "$owner" = "0:4242 710" ] || fail "statoverride not kept ($round): '$owner' (expected 0:4242 710)"
    [ "$(getcap "$helper")" = "$helper cap_net_raw=ep" ] ||
        fail "helper capabilities with a statoverride ($round): '$(getcap "$helper")'"
    run_dir_made "a statoverride ($round)"
done
dpkg_root --purge idevuva || fail "dpkg --purge failed"
dpkg-statoverride --root "$root" --remove /usr/libexec/idevuva/idevuva-capture ||
    fail "dpkg-statoverride --remove failed"

# An override that lets every user run the helper: the capability would be everyone's.
# Nothing is granted, and the administrator is told why.
dpkg-statoverride --root "$root" --force-all --add '#0' '#4242' 0751 /usr/libexec/idevuva/idevuva-capture ||
    fail "dpkg-statoverride --add failed"
dpkg_root -i "$deb" || fail "dpkg -i with an override executable by others failed"
owner=$(stat -c '%u:%g %a' "$helper")
[ "$owner" = "0:4242 751" ] || fail "statoverride not kept: '$owner' (expected 0:4242 751)"
[ -z "$(getcap "$helper")" ] || fail "helper capable for every user: '$(getcap "$helper")'"
grep -q 'lets every user run it' "$work/dpkg.out" ||
    fail "no warning about the override: $(cat "$work/dpkg.out")"
dpkg_root --purge idevuva || fail "dpkg --purge failed"
dpkg-statoverride --root "$root" --remove /usr/libexec/idevuva/idevuva-capture ||
    fail "dpkg-statoverride --remove failed"

# An override that gives the helper to another owner than root: that user could change
# its mode, or put a program of their own in its place, and keep the capability. Nothing
# is granted, and the administrator is told why. The group and the directory of the
# shared limits are made all the same (the root has neither yet).
for owner_given in '#4242' nobody; do
    : >"$root/etc/group"
    : >"$root/etc/gshadow"
    printf 'nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n' >"$root/etc/passwd"
    dpkg-statoverride --root "$root" --force-all --add "$owner_given" '#4242' 0750 \
        /usr/libexec/idevuva/idevuva-capture || fail "dpkg-statoverride --add failed"
    dpkg_root -i "$deb" || fail "dpkg -i with an override owned by $owner_given failed"
    [ -z "$(getcap "$helper")" ] || fail "helper capable for its owner $owner_given: '$(getcap "$helper")'"
    grep -q 'gives it to an owner other than root' "$work/dpkg.out" ||
        fail "no warning about the override's owner $owner_given: $(cat "$work/dpkg.out")"
    run_dir_made "an override owned by $owner_given"
    dpkg_root --purge idevuva || fail "dpkg --purge failed"
    dpkg-statoverride --root "$root" --remove /usr/libexec/idevuva/idevuva-capture ||
        fail "dpkg-statoverride --remove failed"
    rm -f "$root/etc/passwd"
done

# A group idevuva of a directory service (known to getent, not in /etc/group) is
# anyone's the directory lets in: the script warns and changes nothing. Run as on this
# host, with every command that could change something (and getent) played by a stand-in
# that only notes its call.
if grep -q '^idevuva:' /etc/group; then
    echo "this host has a local group idevuva: the directory-service case is not tried here"
else
    fake=$work/fake
    mkdir -p "$fake"
    for tool in groupadd chown chmod setcap dpkg-statoverride getent mountpoint mount mkdir \
        rmdir rm systemd-tmpfiles; do
        case $tool in
            getent) answer='echo idevuva:x:5000:' ;;
            dpkg-statoverride | mountpoint) answer='exit 1' ;; # no override, nothing mounted
            *) answer='exit 0' ;;
        esac
        printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n%s\n' "$tool" "$fake" "$answer" >"$fake/$tool"
        chmod +x "$fake/$tool"
    done
    status=0
    said=$(env -u DPKG_ROOT PATH="$fake:/usr/bin:/bin" sh "$src/packaging/postinst" configure 2>&1) ||
        status=$?
    [ "$status" = 0 ] || fail "postinst with a directory group: status $status: $said"
    grep -q 'not in /etc/group (it comes from a directory service)' <<<"$said" ||
        fail "no warning about the directory group: $said"
    changed=$(grep -E '^(groupadd|chown|chmod|setcap) ' "$fake/calls" || true)
    [ -z "$changed" ] || fail "postinst with a directory group changed something: $changed"
    # The shared limits are made all the same: on this host, on a small tmpfs of their own
    # (nothing was mounted there), then the tmpfiles.d entry's files.
    grep -qx 'mount -t tmpfs -o mode=0750,size=256k,nr_inodes=64,nosuid,nodev,noexec idevuva /run/idevuva' \
        "$fake/calls" || fail "postinst mounted no small file system on /run/idevuva: $(cat "$fake/calls")"
    grep -qx 'systemd-tmpfiles --create idevuva.conf' "$fake/calls" ||
        fail "postinst made no /run/idevuva: $(cat "$fake/calls")"

    # Where no tmpfs can be mounted (a container without the right), no directory of
    # limits is left on /run itself (the helpers would refuse it): each helper keeps its
    # own limits, and the administrator is told.
    printf '#!/bin/sh\necho "mount $*" >>"%s/calls"\nexit 32\n' "$fake" >"$fake/mount"
    : >"$fake/calls"
    said=$(env -u DPKG_ROOT PATH="$fake:/usr/bin:/bin" sh "$src/packaging/postinst" configure 2>&1) ||
        fail "postinst without a mount: $said"
    grep -q 'could not mount the helpers.* small file system on /run/idevuva' <<<"$said" ||
        fail "no warning about the missing mount: $said"
    grep -qx 'rmdir /run/idevuva' "$fake/calls" || fail "postinst left /run/idevuva: $(cat "$fake/calls")"
    ! grep -q '^systemd-tmpfiles ' "$fake/calls" ||
        fail "postinst made /run/idevuva on /run: $(cat "$fake/calls")"
fi
echo "package installs the helper with cap_net_raw for the group idevuva and removes cleanly"
