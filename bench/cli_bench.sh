#!/usr/bin/env bash
# cli_bench.sh: idevuva-cli apply on a site of 200 simulated cards (one count=200 card
# line), every card given a new static address, end to end: the search that finds
# them, one command per card, and the search that verifies them. Prints the phases.
#
#   bench/cli_bench.sh [build-dir]      (default: build; run as root)
#
# Goal: under 8 s in all, every card verified. The two search windows (2.5 s each)
# are the floor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
sim=$build/tools/upssim/upssim
cli=$build/app/idevuva-cli
CARDS=${CARDS:-200}
for tool in "$sim" "$cli"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (./setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/idevuva-cli-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
sheet=$work/site.csv
# Cards 02:5A:C3:B0:00:00 + i answer from 10.20.0.1 + i; each gets 10.30.x.y.
{
    echo "mac;ip;mask;gateway;dhcp"
    for i in $(seq 0 $((CARDS - 1))); do
        printf '02:5A:C3:B0:%02X:%02X;10.30.%d.%d;255.255.0.0;10.30.0.1;não\n' \
            $((i / 256)) $((i % 256)) $((i / 250)) $((i % 250 + 2))
    done
} >"$sheet"

"$root/tools/segment.sh" --sim "$sim" --card "serial=BENCH mac=02:5A:C3:B0:00:00 ip=10.20.0.1 count=$CARDS" \
    -- sh -c "start=\$(date +%s%N); \"$cli\" apply \"$sheet\" --timings >\"$work/out\" 2>\"$work/err\"; \
              echo \$? >\"$work/status\"; echo \$(( (\$(date +%s%N) - start) / 1000000 )) >\"$work/wall\""

status=$(cat "$work/status")
timing=$(grep '^idevuva-cli: timing:' "$work/err" || true)
num() { sed -n "s/.*$1 \([0-9]*\) ms.*/\1/p" <<<"$timing"; }
search=$(num 'search')
commands=$(num 'commands')
verify=$(num 'verifying search')
total=$(num 'total')
wall=$(cat "$work/wall")
verified=$(grep -c 'applied and verified' "$work/out" || true)
others=$(grep -vc -e 'applied and verified' -e '^LINE' "$work/out" || true)

echo "idevuva-cli apply: $CARDS cards, each a new static address (exit status $status)"
printf '| %-36s | %-10s |\n' "phase" "ms"
printf '|--------------------------------------|------------|\n'
printf '| %-36s | %-10s |\n' "search (finds the cards)" "$search"
printf '| %-36s | %-10s |\n' "commands ($CARDS network settings)" "$commands"
printf '| %-36s | %-10s |\n' "verifying search" "$verify"
printf '| %-36s | %-10s |\n' "total inside the program" "$total"
printf '| %-36s | %-10s |\n' "end to end (process start to exit)" "$wall"
printf '| %-36s | %-10s |\n' "cards verified" "$verified/$CARDS"
if [ "$others" -gt 0 ] || [ "$status" != 0 ]; then
    echo "rows not verified:" >&2
    grep -v -e 'applied and verified' -e '^LINE' "$work/out" | head -20 >&2
    grep -v '^idevuva-cli: timing:' "$work/err" | head -20 >&2
fi
if [ "$verified" = "$CARDS" ] && [ "$wall" -lt 8000 ]; then
    echo "goal met: under 8 s, every card verified"
else
    echo "goal missed: under 8 s and every card verified" >&2
    exit 1
fi
