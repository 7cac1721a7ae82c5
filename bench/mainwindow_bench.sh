#!/usr/bin/env bash
# mainwindow_bench.sh: start-up and large-site figures of the main window, measured on a
# simulated segment. Prints four tables.
#
#   bench/mainwindow_bench.sh [build-dir] [runs]     (default: build, 5; run as root)
#
# Start-up: time from process start to the main window shown and resident memory once
# idle, for the program and for an empty 640 x 510 QMainWindow (the floor), alternating,
# medians of the runs. Large site: one search listing 4096 simulated cards (as many
# runs): the longest time the GUI thread went without handling events while the search
# ran (the longest interval between two ticks of a 5 ms timer), the time from each
# card's reply reaching the host's port (kernel receive time of a packet socket in the
# bench) to its MAC cell in the table (median and 95th percentile over the cards),
# resident memory after, whether row 0 ends selected, the GUI thread's CPU time per
# card, and how long the replies took to come in (first to last) beside the rows (a list
# that keeps up shows its rows over about the same time). Medians of the runs, and the
# worst run's gap. The same search again with a site plan naming every card open and a
# filter typed (every card still shown). Sorting and filtering: the card list alone.
# Memory: one search of 4096, then 16384 cards, without reply times (the window's own
# memory): the fewest cards listed, the longest gap, resident memory, and the bytes each
# card adds (the difference of the two medians over the cards listed between). Debug
# diagnostics are off in every run.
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

# One search of COUNT cards on a segment of its own; the bench's options follow.
site_line() {
    local count=$1; shift
    QT_LOGGING_RULES="*.debug=false" "$root/tools/segment.sh" --sim "$sim" --card \
        "serial=SITE mac=02:5A:C3:B0:00:00 ip=10.30.0.1 mask=255.255.0.0 gateway=10.30.255.254 count=$count" \
        -- "$bench" bigsite "$@"
}

echo
echo "Large site (4096 cards, $runs runs: medians; worst gap of any run)"
printf '| %-24s | %-6s | %-22s | %-26s | %-23s | %-14s | %-14s | %-18s | %-26s |\n' "case" "listed" "longest GUI gap (ms)" "reply to row, median (ms)" "reply to row, p95 (ms)" "resident (KiB)" "row 0 selected" "GUI CPU/card (us)" "replies / rows came in (ms)"
printf '|--------------------------|--------|------------------------|----------------------------|-------------------------|----------------|----------------|--------------------|----------------------------|\n'
for case in plain plan; do
    gaps=(); meds=(); p95s=(); rss=(); sel=(); listed=(); cpus=(); rspans=(); wspans=()
    for _ in $(seq "$runs"); do
        if [ "$case" = plain ]; then
            line=$(site_line 4096)
        else
            line=$(site_line 4096 --plan 4096 --filter 10.30)
        fi
        listed+=("$(field cards <<<"$line")"); gaps+=("$(field gap_ms <<<"$line")")
        meds+=("$(field reply_to_row_median_ms <<<"$line")"); p95s+=("$(field reply_to_row_p95_ms <<<"$line")")
        rss+=("$(field rss_kib <<<"$line")"); sel+=("$(field row0_selected <<<"$line")")
        cpus+=("$(field gui_cpu_us_per_card <<<"$line")")
        rspans+=("$(field replies_span_ms <<<"$line")"); wspans+=("$(field rows_span_ms <<<"$line")")
    done
    worst=$(printf '%s\n' "${gaps[@]}" | sort -n | tail -1)
    label="no plan, no filter"
    [ "$case" = plan ] && label="plan open, filter typed"
    printf '| %-24s | %-6s | %-22s | %-26s | %-23s | %-14s | %-14s | %-18s | %-26s |\n' "$label" \
        "$(printf '%s\n' "${listed[@]}" | median)" \
        "$(printf '%s\n' "${gaps[@]}" | median) (worst $worst)" "$(printf '%s\n' "${meds[@]}" | median)" \
        "$(printf '%s\n' "${p95s[@]}" | median)" "$(printf '%s\n' "${rss[@]}" | median)" \
        "$(printf '%s\n' "${sel[@]}" | sort -n | head -1)" "$(printf '%s\n' "${cpus[@]}" | median)" \
        "$(printf '%s\n' "${rspans[@]}" | median) / $(printf '%s\n' "${wspans[@]}" | median)"
done

echo
echo "Sorting and filtering (the card list alone, $runs runs: medians)"
sorts=(); keys=()
for _ in $(seq "$runs"); do
    line=$(QT_LOGGING_RULES="*.debug=false" "$bench" sortfilter 4096)
    sorts+=("$(field sort_ip_ms <<<"$line")"); keys+=("$(field filter_key_max_ms <<<"$line")")
done
printf '| %-6s | %-18s | %-28s |\n' "cards" "sort by IP (ms)" "longest filter keystroke (ms)"
printf '|--------|--------------------|------------------------------|\n'
printf '| %-6s | %-18s | %-28s |\n' 4096 "$(printf '%s\n' "${sorts[@]}" | median)" \
    "$(printf '%s\n' "${keys[@]}" | median)"

echo
echo "Memory (one segment, no reply times kept, $runs runs: medians; worst gap of any run)"
printf '| %-6s | %-6s | %-22s | %-14s |\n' "cards" "listed" "longest GUI gap (ms)" "resident (KiB)"
printf '|--------|--------|------------------------|----------------|\n'
declare -A resident cards
for count in 4096 16384; do
    gaps=(); rss=(); listed=()
    for _ in $(seq "$runs"); do
        line=$(site_line "$count" --untimed)
        listed+=("$(field cards <<<"$line")"); gaps+=("$(field gap_ms <<<"$line")")
        rss+=("$(field rss_kib <<<"$line")")
    done
    resident[$count]=$(printf '%s\n' "${rss[@]}" | median)
    cards[$count]=$(printf '%s\n' "${listed[@]}" | median)
    printf '| %-6s | %-6s | %-22s | %-14s |\n' "$count" "$(printf '%s\n' "${listed[@]}" | sort -n | head -1)" \
        "$(printf '%s\n' "${gaps[@]}" | median) (worst $(printf '%s\n' "${gaps[@]}" | sort -n | tail -1))" \
        "${resident[$count]}"
done
# Per card listed: a run that lists fewer cards holds less.
echo "bytes per card (medians, ${cards[4096]} -> ${cards[16384]} cards listed): $(awk "BEGIN{d = ${cards[16384]} - ${cards[4096]}; if (d > 0) printf \"%.0f\", (${resident[16384]} - ${resident[4096]}) * 1024 / d; else print \"-\"}")"
