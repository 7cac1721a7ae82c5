#!/usr/bin/env bash
# The program holds no right to capture, even with hostile code loaded into it: a
# style plugin, loaded through QT_PLUGIN_PATH and QT_STYLE_OVERRIDE by an unprivileged
# member of the capture group, finds no capability in the program's process, while the
# program still lists the cards through its capture helper (which alone holds
# cap_net_raw). Without the group, the same user gets the permission message.
#
#   tests/injection_test.sh BUILD_DIR PLUGIN   (inside a segment with two cards)
set -euo pipefail
build=$(cd "$1" && pwd)
plugin=$2
work=$(mktemp -d /tmp/idevuva-injection.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
NOBODY=65534

# The program installed as it would be, with the helper set up as the package does,
# for a group of this run's own (a gid no group uses, so nothing on the machine changes).
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
gid=61000
while getent group "$gid" >/dev/null; do gid=$((gid + 1)); done
mkdir -p "$work/plugins/styles"
cp "$plugin" "$work/plugins/styles/"
chmod -R a+rX "$work"
chmod 1777 "$work"
# Last, as the package's postinst does: the helper for root and the group only.
helper=$work/prefix/libexec/idevuva/idevuva-capture
chown "root:$gid" "$helper"
chmod 0750 "$helper"
setcap cap_net_raw+ep "$helper" || fail "setcap failed"
[ -z "$(getcap "$work/prefix/bin/idevuva")" ] || fail "the program has capabilities"

run_as_nobody() { # output rows groups...
    local output=$1 rows=$2; shift 2
    setpriv --reuid=$NOBODY --regid=$NOBODY "$@" --inh-caps=-all \
        env -i HOME=/tmp QT_QPA_PLATFORM=offscreen \
        QT_PLUGIN_PATH="$work/plugins" QT_STYLE_OVERRIDE=capprobe \
        CAPPROBE_OUT="$output" CAPPROBE_ROWS="$rows" \
        timeout 40 "$work/prefix/bin/idevuva" >"$work/program.log" 2>&1 ||
        { cat "$work/program.log" >&2; fail "the program did not end by itself"; }
    [ -s "$output" ] || { cat "$work/program.log" >&2; fail "the plugin wrote nothing"; }
    echo "--- $output"; cat "$output"
}

# A member of the group: the plugin finds no right in the program; the helper has
# cap_net_raw; both cards are listed.
run_as_nobody "$work/member.txt" 2 --groups="$gid"
out=$(cat "$work/member.txt")
grep -qx 'CapEff: 0000000000000000' <<<"$(sed -n '/^program:/,/^helper:/p' <<<"$out")" || fail "program CapEff"
grep -qx 'CapPrm: 0000000000000000' <<<"$(sed -n '/^program:/,/^helper:/p' <<<"$out")" || fail "program CapPrm"
grep -qx 'CapEff: 0000000000002000' <<<"$(sed -n '/^helper:/,$p' <<<"$out")" || fail "helper lacks cap_net_raw"
grep -qx 'rows=2' <<<"$out" || fail "the search did not list both cards"
grep -qx 'card=02:5A:C3:90:00:0A' <<<"$out" || fail "card A not listed"
grep -qx 'card=02:5A:C3:90:00:0B' <<<"$out" || fail "card B not listed"

# Not a member: no card, and the message says how to get the right.
run_as_nobody "$work/outsider.txt" 0 --clear-groups
out=$(cat "$work/outsider.txt")
grep -qx 'rows=0' <<<"$out" || fail "an outsider listed cards"
grep -q 'Sem permissão para capturar pacotes de rede. Entre no grupo idevuva' <<<"$out" || fail "no permission message"
echo "the program holds no capability; the helper alone captures, for the group only"
