#!/usr/bin/env bash
# link_bench.sh: discovery capacity and command latency of the link, measured on a
# simulated segment (tools/segment.sh). Prints two tables.
#
#   bench/link_bench.sh [build-dir]      (default: build; run as root)
#
# Discovery: N simulated cards answer one broadcast as fast as the simulator sends;
# the figures are the cards listed out of those answering and the scan's duration
# (the watchdog ends every scan 2 to 3 s after it is armed).
# Exchange: a card that answers at once, 50 commands; time from the call to its result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
sim=$build/tools/upssim/upssim
scan=$build/tools/upsscan/upsscan
for tool in "$sim" "$scan"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (./setup.sh)" >&2; exit 1; }
done

echo "Discovery capacity"
printf '| %-8s | %-16s | %-12s |\n' "cards" "listed/answering" "scan (ms)"
printf '|----------|------------------|--------------|\n'
for n in 1 100 1000 4096; do
    line=$("$root/tools/segment.sh" --sim "$sim" \
        --card "serial=BENCH mac=02:5A:C3:A0:00:00 ip=10.20.0.1 count=$n" \
        -- "$scan" --quiet | grep '^status=')
    listed=$(sed -n 's/.* cards=\([0-9]*\).*/\1/p' <<<"$line")
    ms=$(sed -n 's/.* ms=\([0-9.]*\).*/\1/p' <<<"$line")
    printf '| %-8s | %-16s | %-12s |\n' "$n" "$listed/$n" "$ms"
done

echo
echo "Command exchange latency (card answers at once, 50 exchanges)"
times=$("$root/tools/segment.sh" --sim "$sim" --card "serial=LAT mac=02:5A:C3:A1:00:01" \
    -- "$scan" --command 6 --mac 02:5A:C3:A1:00:01 --repeat 50 |
    sed -n 's/^result=true .* ms=\([0-9.]*\)$/\1/p' | sort -n)
count=$(wc -l <<<"$times")
median=$(awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else printf "%.2f\n", (a[NR/2]+a[NR/2+1])/2}' <<<"$times")
max=$(tail -n 1 <<<"$times")
printf '| %-10s | %-12s | %-12s |\n' "answered" "median (ms)" "max (ms)"
printf '|------------|--------------|--------------|\n'
printf '| %-10s | %-12s | %-12s |\n' "$count/50" "$median" "$max"
