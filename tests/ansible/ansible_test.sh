#!/usr/bin/env bash
# ansible_test.sh IDEVUVA_CLI UPSSIM: the Ansible collection varnel.idevuva against two
# simulated sites at once.
#
# Each site is a card segment of its own (tools/segment.sh: two network namespaces
# and a veth pair, the card simulator on the cards side), the second made from inside
# the first's host side. One playbook (the collection's tests/simulated/two_sites.yml)
# runs once, with an inventory
# host per site (connection local); each host's modules reach their site through a
# wrapper that runs idevuva-cli in that site's host namespace, whose only Ethernet
# interface is its veth end. Both segments are removed when the test ends, fails or is
# interrupted.
#
# Checked besides the playbook's own assertions: the playbook runs with -vvv and
# neither its output, nor any argument list the wrappers were given, nor anything left
# in Ansible's temporary folders holds a password; ansible-doc renders every module.
set -euo pipefail
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
root=$(cd "$here/../.." && pwd)
cli=$(readlink -f "$1")
sim=$(readlink -f "$2")
stage=${3:-}
segment=$root/tools/segment.sh
collection=$root/ansible/ansible_collections/varnel/idevuva

# The passwords the cards have or get (see cards() and two_sites.yml).
PASSWORDS=(s3nha-A s3nha-B Nv-A-pw1 Nv-B-pw1 Nx-A-pw2 Nx-B-pw2)

cards() { # LETTER MAC_PREFIX FIRMWARE: a site's cards, every serial beginning with its
    # letter; the card FW, on the managed machine's network, serves its own firmware service
    # (its address is put on the cards' interface, see fw_address) and is as FIRMWARE says.
    local l=$1 p=$2 fw=$3
    cat <<EOF
serial=$l-OPEN mac=$p:01 ip=192.168.0.11
serial=$l-PROT mac=$p:02 ip=192.168.0.12 protected=1 user=tecnico password=s3nha-$l
serial=$l-REFUSE mac=$p:03 ip=192.168.0.13 reply=refuse
serial=$l-SILENT mac=$p:04 ip=192.168.0.14 reply=silent
serial=$l-SITE1 mac=$p:05 ip=192.168.0.15
serial=$l-SITE2 mac=$p:06 ip=192.168.0.16 protected=1 user=tecnico password=s3nha-$l
serial=$l-SITE3 mac=$p:07 ip=192.168.0.17
serial=$l-FW mac=$p:08 ip=$FW_IP firmware-serve=on $fw
EOF
}

FW_IP=10.203.0.21
fw_address() { # the firmware card's address on this segment's cards interface
    ip -n "$SEG_CARDS_NS" addr add "$FW_IP/24" dev "$SEG_CARDS_IF"
}

case "$stage" in
    "")
        # Site A's segment, then site B's from inside it.
        for tool in ansible-playbook ansible-doc; do
            command -v "$tool" >/dev/null || { echo "ansible_test.sh: $tool missing (package ansible-core)" >&2; exit 1; }
        done
        work=$(mktemp -d /tmp/idevuva-ansible.XXXXXX)
        trap 'rm -rf "$work"' EXIT
        # Site A's firmware card takes the new version; site B's has it already.
        cards A 02:5A:C3:A0:00 'firmware=2.0.3 firmware-after=2.1.0 firmware-reboot=1500' >"$work/site_a.conf"
        cards B 02:5A:C3:B0:00 'firmware=2.1.0' >"$work/site_b.conf"
        # A firmware image (header: magic 5270, FNV-1a of the payload, 0) and a broken one.
        python3 - "$work" <<'PYEOF'
import os, struct, sys
payload = bytes((i * 7 + 3) % 251 for i in range(64 * 1024))
h = 2166136261
for b in payload:
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
with open(os.path.join(sys.argv[1], 'card-2.1.0.bin'), 'wb') as image:
    image.write(struct.pack('<III', 5270, h, 0) + payload)
with open(os.path.join(sys.argv[1], 'broken.bin'), 'wb') as image:
    image.write(struct.pack('<III', 5270, h ^ 1, 0) + payload)
PYEOF
        "$segment" --sim "$sim" --cards "$work/site_a.conf" -- "$0" "$cli" "$sim" --site-a "$work"
        ;;
    --site-a)
        export SITE_A_NS=$SEG_HOST_NS SITE_A_LOG=$SEG_SIM_LOG SITE_A_OUT=$SEG_DIR/$SEG_CARDS_IF.out
        fw_address
        exec "$segment" --sim "$sim" --cards "$4/site_b.conf" -- "$0" "$cli" "$sim" --sites "$4"
        ;;
    --sites)
        work=$4
        export SITE_B_NS=$SEG_HOST_NS SITE_B_LOG=$SEG_SIM_LOG SITE_B_OUT=$SEG_DIR/$SEG_CARDS_IF.out
        fw_address
        mkdir -p "$work/local" "$work/remote" "$work/home"
        : >"$work/arguments.log"
        : >"$work/windows.log"
        for site in a b; do
            ns_var=SITE_${site^^}_NS
            cat >"$work/site_$site-cli" <<EOF
#!/bin/sh
# idevuva-cli on site ${site^^}: inside that segment's host namespace.
printf '%s\n' "\$*" >>'$work/arguments.log'
printf '%s\n' "\${IDEVUVA_SEARCH_WINDOW_MS-unset}" >>'$work/windows.log'
exec ip netns exec '${!ns_var}' '$cli' "\$@"
EOF
            # The same with a key the program does not give (yet) added to every card.
            cat >"$work/site_$site-cli-more" <<EOF
#!/bin/sh
'$work/site_$site-cli' "\$@" | python3 -c 'import json, sys
cards = json.load(sys.stdin)
for card in cards:
    card["rack"] = ["a key of a later version"]
json.dump(cards, sys.stdout)'
EOF
            # The same with an interface beside the site's (a veth end whose peer stays
            # down) that is up and Ethernet but cannot carry a card frame (its MTU is below
            # the frame's): every search fails there. Made around each call, in the site's
            # namespace.
            cat >"$work/site_$site-cli-partial" <<EOF
#!/bin/sh
ip -n '${!ns_var}' link add upsmtu0 mtu 100 type veth peer name upsmtu1 &&
    ip -n '${!ns_var}' link set upsmtu0 up || exit 125
'$work/site_$site-cli' "\$@"
status=\$?
ip -n '${!ns_var}' link del upsmtu0
exit \$status
EOF
            chmod 0755 "$work/site_$site-cli" "$work/site_$site-cli-more" "$work/site_$site-cli-partial"
        done
        cat >"$work/inventory.ini" <<EOF
[sites]
site_a idevuva_executable=$work/site_a-cli more_keys_executable=$work/site_a-cli-more partial_executable=$work/site_a-cli-partial sim_log=$SITE_A_LOG sim_out=$SITE_A_OUT firmware_cards='["A-FW"]' letter=A mac_prefix=02:5A:C3:A0:00 site_net=10.61
site_b idevuva_executable=$work/site_b-cli more_keys_executable=$work/site_b-cli-more partial_executable=$work/site_b-cli-partial sim_log=$SITE_B_LOG sim_out=$SITE_B_OUT firmware_cards='["B-FW"]' letter=B mac_prefix=02:5A:C3:B0:00 site_net=10.62

[sites:vars]
ansible_connection=local
ansible_python_interpreter=/usr/bin/python3
work_dir=$work
firmware_image=$work/card-2.1.0.bin
broken_image=$work/broken.bin
EOF
        export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/home
        export ANSIBLE_COLLECTIONS_PATH=$root/ansible ANSIBLE_LOCAL_TEMP=$work/local
        export ANSIBLE_REMOTE_TEMP=$work/remote ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
        export ANSIBLE_FORKS=2
        : >"$ANSIBLE_CONFIG"

        status=0
        started=$(date +%s)
        if ! ansible-playbook -vvv -i "$work/inventory.ini" "$collection/tests/simulated/two_sites.yml" >"$work/playbook.log" 2>&1; then
            echo "FAIL: the playbook failed:"
            cat "$work/playbook.log"
            status=1
        fi
        echo "playbook: $(($(date +%s) - started)) s"
        [ "$status" = 0 ] && sed -n '/^PLAY RECAP/,$p' "$work/playbook.log"

        # The fleet playbooks of the collection's docs/fleet.md on the same two sites:
        # one report of every card with its site, then each site's plan in batches of
        # one, where site B's plan names a card that refuses.
        fleet=$collection/docs/fleet
        if ! ansible-playbook -i "$work/inventory.ini" "$fleet/gather.yml" -e "report_dir=$work" \
            >"$work/gather.log" 2>&1; then
            echo "FAIL: docs/fleet/gather.yml failed:"
            cat "$work/gather.log"
            status=1
        elif ! python3 - "$work/cards.json" <<'PYEOF'; then
import collections, json, sys
cards = json.load(open(sys.argv[1]))
sites = collections.Counter(card['site'] for card in cards)
assert sites == {'site_a': 8, 'site_b': 8}, sites
assert all(card['serial'].startswith(card['site'][-1].upper() + '-') for card in cards), cards
print('report: %d cards, %s' % (len(cards), dict(sites)))
PYEOF
            echo "FAIL: the report of docs/fleet/gather.yml is wrong"
            status=1
        fi
        mkdir -p "$work/plans"
        printf 'serial;ip;mask;gateway\nA-SITE1;10.61.2.1;255.255.255.0;10.61.2.254\n' >"$work/plans/site_a.csv"
        printf 'serial;dhcp\nB-SITE1;sim\nB-REFUSE;sim\n' >"$work/plans/site_b.csv"
        ansible-playbook -i "$work/inventory.ini" "$fleet/apply.yml" -e "plans_dir=$work/plans" \
            -e idevuva_batch=1 >"$work/apply.log" 2>&1 && apply_status=0 || apply_status=$?
        echo "docs/fleet/apply.yml (site B refused a card), exit status $apply_status:"
        grep -A2 '^fatal' "$work/apply.log" || true
        sed -n '/^PLAY RECAP/,$p' "$work/apply.log"
        if ls -d /tmp/ansible.*.idevuva >/dev/null 2>&1; then
            echo "FAIL: docs/fleet/apply.yml left a plan folder behind:"
            ls -d /tmp/ansible.*.idevuva
            status=1
        fi
        if [ "$apply_status" != 2 ] ||
            ! grep -qE '^site_a +: ok=[0-9]+ +changed=[1-9][0-9]* +unreachable=0 +failed=0' "$work/apply.log" ||
            ! grep -qE '^site_b +: ok=[0-9]+ +changed=[0-9]+ +unreachable=0 +failed=1' "$work/apply.log" ||
            ! grep -q 'B-REFUSE.*refused' "$work/apply.log"; then
            echo "FAIL: docs/fleet/apply.yml: site A applied, site B failed on its refusing card expected:"
            cat "$work/apply.log"
            status=1
        fi

        # docs/fleet.md's firmware playbooks: the report of versions (site A's card took
        # 2.1.0 in the playbook above), and the upgrade again, which finds both sites up
        # to date and sends nothing.
        if ! ansible-playbook -i "$work/inventory.ini" "$fleet/report.yml" -e "report_dir=$work" \
            >"$work/report.log" 2>&1; then
            echo "FAIL: docs/fleet/report.yml failed:"
            cat "$work/report.log"
            status=1
        elif ! python3 - "$work/firmware.csv" <<'PYEOF'; then
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
assert len(rows) == 16, rows
versions = dict((row['serial'], row['firmware']) for row in rows)
assert versions['A-FW'] == '2.1.0' and versions['B-FW'] == '2.1.0', versions
assert all(row['site'] in ('site_a', 'site_b') and row['mac'].count(':') == 5 for row in rows), rows
print('firmware report: %d cards' % len(rows))
PYEOF
            echo "FAIL: the report of docs/fleet/report.yml is wrong:"
            cat "$work/firmware.csv"
            status=1
        fi
        connections_before=$(cat "$SITE_A_OUT" "$SITE_B_OUT" | grep -cE '^firmware [0-9.]+: connection [0-9]+ from ' || true)
        if ! ansible-playbook -i "$work/inventory.ini" "$fleet/firmware.yml" -e "image=$work/card-2.1.0.bin" \
            -e version=2.1.0 -e "idevuva_image_dir=$work" -e firmware_wait=20 >"$work/firmware.log" 2>&1 ||
            ! grep -qE '^site_a +: ok=[0-9]+ +changed=[0-9]+ +unreachable=0 +failed=0' "$work/firmware.log" ||
            ! grep -qE '^site_b +: ok=[0-9]+ +changed=[0-9]+ +unreachable=0 +failed=0' "$work/firmware.log" ||
            [ "$(grep -c '2.1.0 -> - unchanged' "$work/firmware.log")" != 2 ]; then
            echo "FAIL: docs/fleet/firmware.yml: both sites up to date expected:"
            cat "$work/firmware.log"
            status=1
        fi
        connections_after=$(cat "$SITE_A_OUT" "$SITE_B_OUT" | grep -cE '^firmware [0-9.]+: connection [0-9]+ from ' || true)
        if [ "$connections_after" != "$connections_before" ]; then
            echo "FAIL: docs/fleet/firmware.yml sent an image to a card up to date"
            status=1
        fi
        echo "docs/fleet/firmware.yml:"
        sed -n '/^PLAY RECAP/,$p' "$work/firmware.log"

        for password in "${PASSWORDS[@]}"; do
            for place in "$work/playbook.log" "$work/arguments.log"; do
                if grep -qF -- "$password" "$place"; then
                    echo "FAIL: a password shows in $(basename "$place"):"
                    grep -nF -- "$password" "$place" | head -5
                    status=1
                fi
            done
            if grep -rqF -- "$password" "$work/local" "$work/remote"; then
                echo "FAIL: a password was left in Ansible's temporary files:"
                grep -rlF -- "$password" "$work/local" "$work/remote"
                status=1
            fi
        done
        echo "idevuva-cli runs: $(wc -l <"$work/arguments.log"), none with a password in its arguments"
        # Every sheet (a site's plan, a protected card's comparison) went on standard
        # input: no run of apply or check named a file, which would hold passwords.
        if grep -E '^(apply|check) ' "$work/arguments.log" | grep -vE '^(apply|check) - '; then
            echo "FAIL: a sheet was given to idevuva-cli as a file (above), not on standard input"
            status=1
        fi

        # The search window the test was given reached every run of idevuva-cli, through
        # Ansible and its modules (without it each search waits the program's 2.5 s).
        if [ -n "${IDEVUVA_SEARCH_WINDOW_MS-}" ] &&
            grep -vxF -- "$IDEVUVA_SEARCH_WINDOW_MS" "$work/windows.log"; then
            echo "FAIL: runs of idevuva-cli (above) without IDEVUVA_SEARCH_WINDOW_MS=$IDEVUVA_SEARCH_WINDOW_MS"
            status=1
        fi

        for module in card_info card site firmware; do
            # Rendered, with nothing said on standard error (no warning either).
            if ! ansible-doc "varnel.idevuva.$module" >"$work/doc.txt" 2>"$work/doc.err" ||
                [ -s "$work/doc.err" ] || ! grep -q '^RETURN VALUES' "$work/doc.txt" ||
                ! grep -q '^EXAMPLES' "$work/doc.txt"; then
                echo "FAIL: ansible-doc varnel.idevuva.$module:"
                cat "$work/doc.err" "$work/doc.txt"
                status=1
            fi
        done
        [ "$status" = 0 ] && echo "ansible: every check passed"
        exit "$status"
        ;;
    *)
        echo "usage: $0 IDEVUVA_CLI UPSSIM" >&2
        exit 2
        ;;
esac
