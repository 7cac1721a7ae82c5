#!/usr/bin/env bash
# segment.sh: a simulated card segment for one run.
#
# Creates two network namespaces of its own (a host side for the program, a cards
# side for the simulator) joined by a veth pair (and optionally a second pair),
# starts the card simulator on the cards side when cards are given, runs a command
# inside the host namespace, and removes everything it made when the command ends,
# fails or is interrupted (SIGINT, SIGTERM or SIGHUP: the command is ended and the
# segment removed at once). Nothing touches this machine's own interfaces.
#
# usage: segment.sh [options] -- command [args...]
#   --sim PATH         card simulator (default: $UPSSIM)
#   --cards FILE       cards for the simulator on the first pair (one card per line)
#   --card LINE        one card for the first pair (repeatable)
#   --cards2 FILE      cards for a simulator on the second pair (implies --second-pair)
#   --second-pair      create a second veth pair
#   --keep DIR         copy the simulator logs to DIR at the end
#   --sweep            only remove segments left behind by runs that no longer exist
#
# The command sees these variables:
#   SEG_ID SEG_DIR SEG_SIM
#   SEG_HOST_NS SEG_CARDS_NS           namespace names
#   SEG_HOST_IF SEG_CARDS_IF           first pair (host end, cards end)
#   SEG_HOST_IF2 SEG_CARDS_IF2         second pair, when made
#   SEG_HOST_IP SEG_CARDS_IP           IPv4 addresses on the first pair
#   SEG_SIM_LOG SEG_SIM_LOG2           logs of the simulators started here
set -euo pipefail

PREFIX=upsseg
sim=${UPSSIM:-}
cards_file=""
cards2_file=""
card_lines=()
second=0
keep=""

usage() {
    # The comment block at the top of this file, without its marks.
    awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$0"
}

sweep() {
    # Namespaces are named $PREFIX-<role>-<pid>-<id>; remove those whose pid is gone.
    local ns pid
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$PREFIX-" || true); do
        pid=$(echo "$ns" | cut -d- -f3)
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            ip netns pids "$ns" 2>/dev/null | xargs -r kill -KILL 2>/dev/null || true
            ip netns del "$ns" 2>/dev/null || true
        fi
    done
}

while [ $# -gt 0 ]; do
    case "$1" in
        --sim) sim=$2; shift 2 ;;
        --cards) cards_file=$2; shift 2 ;;
        --card) card_lines+=("$2"); shift 2 ;;
        --cards2) cards2_file=$2; second=1; shift 2 ;;
        --second-pair) second=1; shift ;;
        --keep) keep=$2; shift 2 ;;
        --sweep) sweep; exit 0 ;;
        -h|--help) usage; exit 0 ;;
        --) shift; break ;;
        *) echo "segment.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "segment.sh: no command given (see --help)" >&2
    exit 2
fi
if [ "$(id -u)" != 0 ]; then
    echo "segment.sh: needs root to create network namespaces" >&2
    exit 2
fi

sweep

id=$(printf '%04x%04x' $((RANDOM)) $((RANDOM)))
host_ns=$PREFIX-h-$$-$id
cards_ns=$PREFIX-c-$$-$id
host_if=uh$id
cards_if=uc$id
host_if2=ug$id
cards_if2=ud$id
dir=$(mktemp -d "/tmp/$PREFIX-$id.XXXXXX")
sim_pids=()
command_pid=""

cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    # The command and the simulators are asked to end, given half a second, then killed:
    # an interrupted run is gone within a second.
    local pid pids=("${sim_pids[@]}")
    if [ -n "$command_pid" ]; then pids+=("$command_pid"); fi
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for _ in 1 2 3 4 5; do
        local alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    local ns
    for ns in "$host_ns" "$cards_ns"; do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -KILL 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
    done
    if [ -n "$keep" ]; then mkdir -p "$keep" && cp -f "$dir"/*.log "$keep"/ 2>/dev/null || true; fi
    rm -rf "$dir"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

quiet_ns() {
    # Keep the segment quiet: no IPv6 router solicitations or neighbour discovery.
    ip netns exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 >/dev/null 2>&1 || true
    ip netns exec "$1" sysctl -qw net.ipv6.conf.default.disable_ipv6=1 >/dev/null 2>&1 || true
    ip -n "$1" link set lo up
}

ip netns add "$host_ns"
ip netns add "$cards_ns"
quiet_ns "$host_ns"
quiet_ns "$cards_ns"
# Both ends are created directly inside their namespaces.
ip link add "$host_if" netns "$host_ns" type veth peer name "$cards_if" netns "$cards_ns"
ip -n "$host_ns" link set "$host_if" up
ip -n "$cards_ns" link set "$cards_if" up
ip -n "$host_ns" addr add 10.203.0.1/24 dev "$host_if"
ip -n "$cards_ns" addr add 10.203.0.2/24 dev "$cards_if"
if [ "$second" = 1 ]; then
    ip link add "$host_if2" netns "$host_ns" type veth peer name "$cards_if2" netns "$cards_ns"
    ip -n "$host_ns" link set "$host_if2" up
    ip -n "$cards_ns" link set "$cards_if2" up
fi

start_sim() { # interface config-file log
    if [ -z "$sim" ] || [ ! -x "$sim" ]; then
        echo "segment.sh: no card simulator (give --sim or UPSSIM)" >&2
        exit 2
    fi
    local out=$dir/$1.out
    ip netns exec "$cards_ns" "$sim" --interface "$1" --config "$2" --log "$3" >"$out" 2>&1 &
    sim_pids+=($!)
    local pid=$!
    for _ in $(seq 100); do
        if grep -q '^ready' "$out" 2>/dev/null; then return 0; fi
        if ! kill -0 "$pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    echo "segment.sh: the card simulator did not start:" >&2
    cat "$out" >&2
    exit 2
}

sim_log=$dir/sim.log
sim_log2=$dir/sim2.log
: >"$sim_log"
: >"$sim_log2"
if [ -n "$cards_file" ] || [ ${#card_lines[@]} -gt 0 ]; then
    config=$dir/cards.conf
    { [ -n "$cards_file" ] && cat "$cards_file"; printf '%s\n' "${card_lines[@]}"; } >"$config" || true
    start_sim "$cards_if" "$config" "$sim_log"
fi
if [ -n "$cards2_file" ]; then
    start_sim "$cards_if2" "$cards2_file" "$sim_log2"
fi

export SEG_ID=$id SEG_DIR=$dir SEG_SIM=$sim
export SEG_HOST_NS=$host_ns SEG_CARDS_NS=$cards_ns
export SEG_HOST_IF=$host_if SEG_CARDS_IF=$cards_if
export SEG_HOST_IP=10.203.0.1 SEG_CARDS_IP=10.203.0.2
export SEG_SIM_LOG=$sim_log SEG_SIM_LOG2=$sim_log2
if [ "$second" = 1 ]; then export SEG_HOST_IF2=$host_if2 SEG_CARDS_IF2=$cards_if2; fi

# The command runs in the background so that a signal to this script is handled at once
# (the shell runs its traps only between commands, or during a wait). It keeps this
# script's standard input, and SIGINT and SIGQUIT as they were (a shell's background
# command ignores them): Ctrl+C on a terminal reaches it as before.
restore=()
if env --default-signal=INT,QUIT true 2>/dev/null; then restore=(env --default-signal=INT,QUIT); fi
set +e
ip netns exec "$host_ns" "${restore[@]}" "$@" <&0 &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
set -e
exit "$status"
