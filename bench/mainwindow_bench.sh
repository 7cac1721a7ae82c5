#!/usr/bin/env bash
# mainwindow_bench.sh: start-up and large-site figures of the main window, measured on a
# simulated segment. Prints two tables.
#
#   bench/mainwindow_bench.sh [build-dir] [runs]     (default: build, 5; run as root)
#
# Start-up: time from process start to the main window shown and resident memory once
# idle, for the program and for an empty 640 x 510 QMainWindow (the floor), alternating,
# medians of the runs. Large site: one search listing 4096 simulated cards; time from
# the end of the scan to the filled table with row 0 selected, and resident memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
bench=$build/bench/mainwindow/bench_mainwindow
sim=$build/tools/upssim/upssim
for tool in "$bench" "$sim"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (./setup.sh)" >&2; exit 1; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

median() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

prog_ms=(); prog_rss=(); floor_ms=(); floor_rss=()
for _ in $(seq "$runs"); do
    for mode in startup floor; do
        line=$(QT_LOGGING_RULES="*.debug=false" "$root/tools/segment.sh" --sim "$sim" -- "$bench" "$mode")
        if [ "$mode" = startup ]; then
            prog_ms+=("$(field shown_ms <<<"$line")"); prog_rss+=("$(field rss_kib <<<"$line")")
        else
            floor_ms+=("$(field shown_ms <<<"$line")"); floor_rss+=("$(field rss_kib <<<"$line")")
        fi
    done
done
pm=$(printf '%s\n' "${prog_ms[@]}" | median); fm=$(printf '%s\n' "${floor_ms[@]}" | median)
pr=$(printf '%s\n' "${prog_rss[@]}" | median); fr=$(printf '%s\n' "${floor_rss[@]}" | median)
echo "Start-up ($runs runs each, medians, platform $QT_QPA_PLATFORM)"
printf '| %-22s | %-10s | %-10s | %-6s |\n' "figure" "program" "floor" "ratio"
printf '|------------------------|------------|------------|--------|\n'
printf '| %-22s | %-10s | %-10s | %-6s |\n' "start to shown (ms)" "$pm" "$fm" "$(awk "BEGIN{printf \"%.2f\", $pm/$fm}")"
printf '| %-22s | %-10s | %-10s | %-6s |\n' "resident, idle (KiB)" "$pr" "$fr" "$(awk "BEGIN{printf \"%.2f\", $pr/$fr}")"

echo
echo "Large site (4096 cards)"
line=$("$root/tools/segment.sh" --sim "$sim" \
    --card "serial=SITE mac=02:5A:C3:B0:00:00 ip=10.30.0.1 count=4096" -- "$bench" bigsite)
printf '| %-8s | %-22s | %-16s | %-14s |\n' "listed" "scan end to table (ms)" "resident (KiB)" "row 0 selected"
printf '|----------|------------------------|------------------|----------------|\n'
printf '| %-8s | %-22s | %-16s | %-14s |\n' "$(field cards <<<"$line")" "$(field fill_ms <<<"$line")" \
    "$(field rss_kib <<<"$line")" "$(field row0_selected <<<"$line")"
