#!/usr/bin/env bash
# probe_bench.sh: the capture helper's ARP probe of addresses, measured on a simulated
# segment (tools/segment.sh; the cards' namespace holds 10.203.0.2 and answers for it).
# Prints one table: addresses probed, addresses answered, time from the call to its
# result through the link and the helper (the probes go out one a millisecond, then the
# window listens).
#
#   bench/probe_bench.sh [build-dir]      (default: build; run as root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
sim=$build/tools/upssim/upssim
scan=$build/tools/upsscan/upsscan
WINDOW=${WINDOW:-1000}
for tool in "$sim" "$scan"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (./setup.sh)" >&2; exit 1; }
done

echo "ARP probe (window $WINDOW ms after the last probe)"
printf '| %-22s | %-8s | %-10s |\n' "addresses" "answered" "probe (ms)"
printf '|------------------------|----------|------------|\n'
for range in "10.203.0.1 254" "10.203.0.1 1024"; do
    set -- $range
    line=$("$root/tools/segment.sh" --sim "$sim" -- \
        sh -c "\"$scan\" --interface \"\$SEG_HOST_IF\" --probe $1 --count $2 --window $WINDOW --quiet" |
        grep '^status=')
    answered=$(sed -n 's/.* answered=\([0-9]*\).*/\1/p' <<<"$line")
    ms=$(sed -n 's/.* ms=\([0-9.]*\).*/\1/p' <<<"$line")
    printf '| %-22s | %-8s | %-10s |\n' "$2 from $1" "${answered:-?}" "${ms:-$line}"
done
