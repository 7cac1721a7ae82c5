#!/usr/bin/env bash
# fuzz.sh: runs every fuzz target for a given time and prints a table of executions.
#
#   tools/fuzz.sh [seconds-per-target] [build-dir]     (default: 60, build-fuzz)
#
# Builds the targets with clang and libFuzzer (AddressSanitizer and UBSan on) in
# build-fuzz, starts each from its committed seed corpus (tests/fuzz/corpus/<target>)
# plus what earlier runs found (out/fuzz/<target>), and keeps any crashing input in
# out/fuzz/findings. The targets are every one the build defines (the list CMake writes
# to build-fuzz/tests/fuzz/targets.txt). Exit status 1 when a target found a fault.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
seconds=${1:-60}
build=${2:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DUPS_FUZZ=ON -DUPS_WERROR=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t targets < <(grep -v '^$' "$build/tests/fuzz/targets.txt")
[ "${#targets[@]}" -gt 0 ] || { echo "fuzz.sh: the build defines no fuzz target" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

out=$root/out/fuzz
mkdir -p "$out/findings"
status=0
# The first column as wide as the longest target's name.
width=6
for t in "${targets[@]}"; do
    if [ "${#t}" -gt "$width" ]; then width=${#t}; fi
done
row() { printf "| %-${width}s | %-8s | %-14s | %-10s | %-8s |\n" "$@"; }
row target seconds executions "exec/s" findings
row "$(printf '%*s' "$width" '' | tr ' ' -)" -------- -------------- ---------- --------
for t in "${targets[@]}"; do
    mkdir -p "$out/$t"
    log=$out/$t.log
    set +e
    QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$out/findings/$t-" "$out/$t" "$root/tests/fuzz/corpus/$t" >"$log" 2>&1
    rc=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    found=$(ls "$out/findings" | grep -c "^$t-" || true)
    [ "$rc" = 0 ] || status=1
    row "$t" "$seconds" "${runs:-?}" \
        "$(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))" "$found"
done
[ "$status" = 0 ] || echo "a target failed; see out/fuzz/*.log and out/fuzz/findings" >&2
exit $status
