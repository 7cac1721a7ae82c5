#!/usr/bin/env bash
# segment_signal_test.sh SEGMENT SIM: tools/segment.sh stopped by SIGTERM or SIGINT while
# its command still runs ends that command and the simulator, and removes its namespaces
# (with their veth pair), at once rather than when the command would have ended.
set -euo pipefail
segment=$1
sim=$2
# Job control: each run in a process group of its own, and a background run does not
# ignore SIGINT.
set -m
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
fail() {
    echo "FAIL ($signal): $*"
    status=1
}

for signal in TERM INT; do
    marker=$work/command-$signal
    "$segment" --sim "$sim" --card "serial=SIG-A mac=02:5A:C3:90:00:5A" -- \
        bash -c 'echo $$ >"$0"; exec sleep 300' "$marker" &
    pid=$!
    for _ in $(seq 300); do [ -s "$marker" ] && break; sleep 0.1; done
    if [ ! -s "$marker" ]; then
        fail "the command did not start"
        kill -KILL "$pid" 2>/dev/null || true
        continue
    fi
    command=$(cat "$marker")
    namespaces=$(ip netns list | awk '{print $1}' | grep -- "-$pid-" || true)
    [ "$(echo "$namespaces" | wc -w)" = 2 ] || fail "expected two namespaces, found: $namespaces"
    inside=""
    for ns in $namespaces; do inside="$inside $(ip netns pids "$ns" | tr '\n' ' ')"; done
    [ -n "${inside// /}" ] || fail "no process in the namespaces"

    kill -"$signal" "$pid"
    # A run that waits for its command (300 s) is stopped here after 10 s and fails.
    (sleep 10 && kill -KILL "$pid" 2>/dev/null) &
    watchdog=$!
    set +e
    wait "$pid"
    rc=$?
    set -e
    kill "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    expected=$([ "$signal" = TERM ] && echo 143 || echo 130)
    [ "$rc" = "$expected" ] || fail "exit status $rc, expected $expected (137: it waited for its command)"

    left=$(ip netns list | awk '{print $1}' | grep -- "-$pid-" || true)
    [ -z "$left" ] || fail "namespaces left: $left"
    for process in $command $inside; do
        if kill -0 "$process" 2>/dev/null; then
            fail "process $process ($(tr '\0' ' ' </proc/"$process"/cmdline)) still runs"
            kill -KILL "$process" 2>/dev/null || true
        fi
    done
    # Whatever a failed run left behind goes.
    "$segment" --sweep
done
[ "$status" = 0 ] && echo "PASS: the command, the simulator and the namespaces went at once"
exit $status
