#!/usr/bin/env bash
# demo.sh: the program at work on a machine without cards.
#
# Starts a simulated card segment (tools/segment.sh) with the cards of
# tools/demo_cards.conf and runs the program inside its host namespace, with the site
# plan tools/demo_plan.csv open (Planejamento in the menu bar): on your
# display when one is reachable, else under a virtual X server (Xvfb), where it
# saves a screenshot after the first search and prints its path. Everything it
# made is removed when the program ends.
#
#   tools/demo.sh [--build DIR] [--headless] [--screenshot FILE] [--cards FILE]
#                 [--plan FILE | --no-plan]
#
#   --build DIR        the build folder with the program and the simulator
#                      (default: build)
#   --cards FILE       the simulated cards, one per line (default: tools/demo_cards.conf)
#   --headless         use Xvfb even when a display is reachable
#   --screenshot FILE  where the headless run saves its picture
#                      (default: out/demo-main-window.png)
#   --plan FILE        the site plan open from the start (default: tools/demo_plan.csv)
#   --no-plan          no plan open
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build=$root/build
headless=0
shot=$root/out/demo-main-window.png
cards=$root/tools/demo_cards.conf
plan=$root/tools/demo_plan.csv

while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --headless) headless=1; shift ;;
        --screenshot) shot=$2; shift 2 ;;
        --cards) cards=$2; shift 2 ;;
        --plan) plan=$2; shift 2 ;;
        --no-plan) plan=; shift ;;
        -h|--help) awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
        *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

program=$build/app/idevuva
sim=$build/tools/upssim/upssim
grab=$build/tools/screenshot/screenshot
for tool in "$program" "$sim" "$grab"; do
    [ -x "$tool" ] || { echo "demo.sh: missing $tool (build first: ./setup.sh)" >&2; exit 1; }
done
planArgs=()
if [ -n "$plan" ]; then
    case "$plan" in /*) ;; *) plan=$(pwd)/$plan ;; esac
    [ -r "$plan" ] || { echo "demo.sh: cannot read the plan $plan" >&2; exit 1; }
    planArgs=(--plan "$plan")
fi

if [ "$headless" = 0 ] && [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null 2>&1 &&
    xdpyinfo >/dev/null 2>&1; then
    echo "demo: running on $DISPLAY; close the window (or press SAIR) to end the demo"
    exec "$root/tools/segment.sh" --sim "$sim" --cards "$cards" -- \
        env DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}" "$program" "${planArgs[@]}"
fi

command -v Xvfb >/dev/null || { echo "demo.sh: Xvfb is missing (./setup.sh demo installs it)" >&2; exit 1; }
case "$shot" in /*) ;; *) shot=$(pwd)/$shot ;; esac
mkdir -p "$(dirname "$shot")"
echo "demo: no display; running under Xvfb"

# Inside the host namespace: a private X server, the program, a picture after the
# first search (one second after start, plus the 2 to 3 s scan), then an orderly end.
inner=$(cat <<'INNER'
set -eu
n=$((100 + RANDOM % 800))
# The window: its 640 x 510 form under an 18-pixel menu bar.
Xvfb ":$n" -screen 0 640x528x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
trap 'kill "$ppid" "$xpid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$(mktemp -d)
if [ -n "$DEMO_PLAN" ]; then "$DEMO_PROGRAM" --plan "$DEMO_PLAN" & else "$DEMO_PROGRAM" & fi
ppid=$!
sleep "${DEMO_WAIT:-6}"
"$DEMO_GRAB" "$DEMO_SHOT"
INNER
)
DEMO_PROGRAM=$program DEMO_GRAB=$grab DEMO_SHOT=$shot DEMO_PLAN=$plan \
    "$root/tools/segment.sh" --sim "$sim" --cards "$cards" -- bash -c "$inner"
echo "demo: screenshot saved to $shot"
