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
# least 0.8 times the reference's bytes per second.
# Check: the header and hash check of a 1 MiB and a 64 MiB image file, read in blocks,
# against an FNV-1a loop over the same bytes already in memory (best of seven each),
# and the growth of the peak resident memory during the check. Goal: at least 0.8 times
# the in-memory rate, with memory that does not grow with the image.
set -euo pipefail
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
