#!/usr/bin/env bash
# link_bench.sh: discovery capacity and command latency of the link, measured on a
# simulated segment (tools/segment.sh). Prints two tables.
#
#   bench/link_bench.sh [build-dir]      (default: build; run as root)
#
# Discovery: N simulated cards answer one broadcast as fast as the simulator sends;
# the figures are the cards listed out of those answering and the scan's duration
# (every scan collects replies until 2.5 s after it was armed).
# Exchange: a card that answers at once, EXCHANGES (200) commands; time from the call to
# its result, through the capture helper and over a plain packet socket (the floor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
sim=$build/tools/upssim/upssim
scan=$build/tools/upsscan/upsscan
raw=$build/bench/rawfloor/bench_raw_exchange
EXCHANGES=${EXCHANGES:-200}
for tool in "$sim" "$scan" "$raw"; do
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
echo "Command exchange latency (card answers at once, $EXCHANGES exchanges after one warm-up)"
# Through the program's link and its capture helper, and the floor: the same exchange
# over a plain packet socket (no capture library, no helper), on the same segment.
card='serial=LAT mac=02:5A:C3:A1:00:01'
helper_times=$("$root/tools/segment.sh" --sim "$sim" --card "$card" \
    -- "$scan" --command 6 --mac 02:5A:C3:A1:00:01 --repeat $((EXCHANGES + 1)) |
    sed -n 's/^result=true .* ms=\([0-9.]*\)$/\1/p' | tail -n +2)
floor_times=$("$root/tools/segment.sh" --sim "$sim" --card "$card" \
    -- sh -c "\"$raw\" \"\$SEG_HOST_IF\" 02:5A:C3:A1:00:01 $((EXCHANGES + 1))" |
    sed -n 's/^result=true .* ms=\([0-9.]*\)$/\1/p' | tail -n +2)
stats() { # answered median p99 max, from one time per line
    sort -n | awk -v total="$EXCHANGES" '{a[NR]=$1}
        END {
            if (NR == 0) { printf "0/%d - - -\n", total; exit }
            m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2
            p = int(NR * 0.99 + 0.999); if (p < 1) p = 1; if (p > NR) p = NR
            printf "%d/%d %.3f %.3f %.3f\n", NR, total, m, a[p], a[NR]
        }'
}
read -r h_n h_med h_p99 h_max <<<"$(stats <<<"$helper_times")"
read -r f_n f_med f_p99 f_max <<<"$(stats <<<"$floor_times")"
printf '| %-28s | %-9s | %-11s | %-9s | %-9s |\n' "path" "answered" "median (ms)" "p99 (ms)" "max (ms)"
printf '|------------------------------|-----------|-------------|-----------|-----------|\n'
printf '| %-28s | %-9s | %-11s | %-9s | %-9s |\n' "program -> capture helper" "$h_n" "$h_med" "$h_p99" "$h_max"
printf '| %-28s | %-9s | %-11s | %-9s | %-9s |\n' "floor: raw packet socket" "$f_n" "$f_med" "$f_p99" "$f_max"
awk -v h="$h_med" -v f="$f_med" 'BEGIN { if (f > 0) printf "median ratio helper/floor: %.1fx\n", h / f }'
