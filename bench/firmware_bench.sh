#!/usr/bin/env bash
# firmware_bench.sh: firmware upload throughput and image check rate. Prints two tables.
#
#   bench/firmware_bench.sh [build-dir] [rounds]     (default: build, 10; run as root)
#
# Upload: a 4 MiB image to a simulated card that answers every piece at once, over the
# loopback of a network namespace of its own (tools/segment.sh); the program's upload
# (FirmwareUpload, which the maintenance window drives; its transfer runs on a worker
# thread) and a minimal client with plain blocking sockets (the same piece-and-answer
# exchange) take turns, and the table gives the medians of the rounds. "exchange" is
# the same stretch of pieces for both (from the piece that takes the progress to 1 % to
# the last answer); "whole press" adds, for the upload, the image check and the
# connection. Client and card share one CPU (taskset), so that the figures do not hang
# on how fast one virtual CPU wakes another. Goal: the upload's exchange reaches at
# least 0.9 times the reference's bytes per second.
# Check: the header and hash check of a 1 MiB and a 64 MiB image file, read in blocks,
# against an FNV-1a loop over the same bytes already in memory (best of seven each),
# and the growth of the peak resident memory during the check. Goal: at least 0.8 times
# the in-memory rate, with memory that does not grow with the image.
# Fleet: one 4 MiB image to 1, 4 and 16 simulated cards (each its own firmware service at
# its own address) with idevuva-cli firmware --parallel 4, each card back at once with the
# new version. The upload phase is the whole run less the same run once every card is up
# to date (the search alone); its ratio to one card's should stay near 1 while the four
# slots last (1 and 4 cards), then grow with the rounds (16 cards: 4 rounds). One
# verification search serves every card that waits (a card whose upload ends first holds
# its search for the others), so a round costs its uploads and one search. Goal: within
# 1.2 times one card's for 4 cards, within 4.5 times for 16. All the cards are one
# simulator process here, so four uploads at once share its one thread.
set -euo pipefail
if [ "${1:-}" = --fleet-inside ]; then
    # Inside a segment: $2 the CLI, $3 the image, $4 the number of cards.
    cli=$2 image=$3 count=$4
    lines=()
    for ((i = 0; i < count; i++)); do
        ip -n "$SEG_CARDS_NS" addr add "10.203.0.$((20 + i))/24" dev "$SEG_CARDS_IF"
    done
    fresh=$(mktemp) done_=$(mktemp)
    printf 'serial=F mac=02:00:00:00:0F:00 ip=10.203.0.20 count=%d firmware-serve=on firmware-after=2.1.0\n' "$count" >"$fresh"
    printf 'serial=F mac=02:00:00:00:0F:00 ip=10.203.0.20 count=%d firmware-serve=on firmware=2.1.0\n' "$count" >"$done_"
    run() { # config: the seconds of one firmware run
        ip netns exec "$SEG_CARDS_NS" "$SEG_SIM" --interface "$SEG_CARDS_IF" --config "$1" >/dev/null 2>&1 &
        local sim=$! start end
        sleep 0.5
        start=$(date +%s.%N)
        "$cli" firmware --all "$image" --expect-version 2.1.0 --parallel 4 --wait 30 >/dev/null ||
            echo "fleet run failed" >&2
        end=$(date +%s.%N)
        kill "$sim"; wait "$sim" 2>/dev/null || true
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
    }
    whole=$(run "$fresh")
    search=$(run "$done_")
    rm -f "$fresh" "$done_"
    echo "cards=$count whole=$whole search=$search"
    exit 0
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-10}
upload=$build/bench/firmware/bench_firmware_upload
check=$build/bench/firmware/bench_firmware_check
sim=$build/tools/upssim/upssim
for tool in "$upload" "$check" "$sim"; do
    [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

median() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else printf "%.3f\n", (a[NR/2]+a[NR/2+1])/2}'; }
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }

size=$((4 * 1024 * 1024))
cpu=$(($(nproc) - 1))
out=$("$root/tools/segment.sh" -- taskset -c "$cpu" "$upload" "$sim" "$size" "$rounds" 2>/dev/null)
if grep -q 'ok=0' <<<"$out" || ! grep -q 'client=upload' <<<"$out"; then
    echo "an upload failed:" >&2
    echo "$out" >&2
    exit 1
fi
stat() { grep "^client=$1 " <<<"$out" | field "$2" | median; }
exchange_bytes=$(grep '^client=upload ' <<<"$out" | head -n 1 | field exchange_bytes)

echo "Firmware upload, 4 MiB, card answering at once over loopback (medians of $rounds rounds)"
printf '| %-28s | %-13s | %-13s | %-14s | %-14s |\n' "client" "exchange ms" "exchange MB/s" "whole press ms" "ratio (exchange)"
printf '|------------------------------|---------------|---------------|----------------|------------------|\n'
awk -v re="$(stat reference exchange_ms)" -v we="$(stat upload exchange_ms)" \
    -v rp="$(stat reference press_ms)" -v wp="$(stat upload press_ms)" -v b="$exchange_bytes" 'BEGIN {
    printf "| %-28s | %-13.1f | %-13.1f | %-14.1f | %-16s |\n", "reference (blocking sockets)", re, b / re / 1000, rp, "1.00"
    printf "| %-28s | %-13.1f | %-13.1f | %-14.1f | %-16.2f |\n", "upload (FirmwareUpload)", we, b / we / 1000, wp, re / we
}'
echo
echo "Firmware image check (best of 7)"
printf '| %-6s | %-10s | %-10s | %-14s | %-10s | %-10s | %-8s |\n' \
    "MiB" "check ms" "check MB/s" "peak KiB" "memory ms" "memory MB/s" "ratio"
printf '|--------|------------|------------|----------------|------------|-------------|----------|\n'
"$check" 1 64 | while read -r line; do
    grep -q 'ok=1' <<<"$line" || { echo "check failed: $line" >&2; exit 1; }
    awk -v l="$line" 'BEGIN {
        n = split(l, parts, " ")
        for (i = 1; i <= n; ++i) { split(parts[i], kv, "="); v[kv[1]] = kv[2] }
        printf "| %-6s | %-10.1f | %-10.1f | %-14s | %-10.1f | %-11.1f | %-8.2f |\n",
            v["mib"], v["check_ms"], v["check_mbps"], v["check_peak_kib"], v["memory_ms"],
            v["memory_mbps"], v["check_mbps"] / v["memory_mbps"]
    }'
done

echo
echo "Firmware to many cards, 4 MiB, --parallel 4, cards back at once (seconds)"
printf '| %-6s | %-10s | %-10s | %-12s | %-16s |\n' "cards" "whole s" "search s" "uploads s" "ratio to 1 card"
printf '|--------|------------|------------|--------------|------------------|\n'
image=$(mktemp /tmp/firmware-bench.XXXXXX)
trap 'rm -f "$image"' EXIT
python3 - "$image" <<'PYEOF'
import struct, sys
payload = bytes((i * 31 + 7) % 256 for i in range(4 * 1024 * 1024 - 12))
h = 2166136261
for b in payload:
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
open(sys.argv[1], 'wb').write(struct.pack('<III', 5270, h, 0) + payload)
PYEOF
one=""
for count in 1 4 16; do
    line=$(UPSSIM=$sim "$root/tools/segment.sh" -- "$0" --fleet-inside "$build/app/idevuva-cli" "$image" "$count" 2>/dev/null | tail -n 1)
    awk -v l="$line" -v one="$one" 'BEGIN {
        n = split(l, parts, " ")
        for (i = 1; i <= n; ++i) { split(parts[i], kv, "="); v[kv[1]] = kv[2] }
        up = v["whole"] - v["search"]
        printf "| %-6s | %-10.2f | %-10.2f | %-12.2f | %-16.2f |\n", v["cards"], v["whole"], v["search"], up, one == "" ? 1 : up / one
    }'
    if [ -z "$one" ]; then
        one=$(awk -v l="$line" 'BEGIN { n = split(l, parts, " "); for (i = 1; i <= n; ++i) { split(parts[i], kv, "="); v[kv[1]] = kv[2] }; print v["whole"] - v["search"] }')
    fi
done
