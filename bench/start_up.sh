#!/usr/bin/env bash
# The time from starting the program to its first window mapped on a private X server (Xvfb,
# no window manager), and the shared libraries loaded by then, against a minimal Qt Widgets
# program (minimal_widgets: an application and one shown window), in runs taking turns.
# Both run with the same environment: a home of their own and no session bus. Prints each
# run, the medians and, last, the ratio of the medians.
#
#   bench/start_up.sh [BUILD_DIR]      (RUNS=11 by default)
set -euo pipefail

BUILD=${1:-build}
RUNS=${RUNS:-11}
PROGRAM=$BUILD/app/tallowick
MINIMAL=$BUILD/bench/minimal_widgets
WATCH=$BUILD/bench/first_map
for tool in "$PROGRAM" "$MINIMAL" "$WATCH"; do
    [[ -x $tool ]] || { echo "build the ${tool##*/} target first ($tool)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is needed (scripts/deps.sh test)" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/start_up.XXXXXX")
XPID=
trap '[[ -n $XPID ]] && kill "$XPID"; rm -rf "$WORK"' EXIT
source "$(dirname "$0")/private_xvfb.sh"
start_private_xvfb "$WORK"
mkdir -p "$WORK/home/.config" "$WORK/home/.cache" "$WORK/home/.local/share" "$WORK/runtime"
chmod 700 "$WORK/runtime"

first_map() {  # "ms N libraries M" for one start of $1
    env -i PATH="$PATH" LANG="${LANG:-C.UTF-8}" DISPLAY="$DISPLAY_X" \
        QT_QPA_PLATFORM=xcb HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" \
        XDG_CACHE_HOME="$WORK/home/.cache" XDG_DATA_HOME="$WORK/home/.local/share" \
        XDG_RUNTIME_DIR="$WORK/runtime" \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/start-up-bus \
        "$WATCH" "$1" 2>/dev/null
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

first_map "$MINIMAL" >/dev/null  # the libraries in the page cache for both
first_map "$PROGRAM" >/dev/null
p=() m=()
for ((r = 1; r <= RUNS; r++)); do
    if ((r % 2)); then
        p+=("$(first_map "$PROGRAM")"); m+=("$(first_map "$MINIMAL")")
    else
        m+=("$(first_map "$MINIMAL")"); p+=("$(first_map "$PROGRAM")")
    fi
done
pm=$(printf '%s\n' "${p[@]}" | awk '{print $2}' | median)
mm=$(printf '%s\n' "${m[@]}" | awk '{print $2}' | median)
pl=$(printf '%s\n' "${p[@]}" | awk '{print $4}' | median)
ml=$(printf '%s\n' "${m[@]}" | awk '{print $4}' | median)
echo "tallowick: first window mapped after (ms) $(printf '%s\n' "${p[@]}" | awk '{print $2}' | tr '\n' ' ')"
echo "minimal Qt Widgets program: (ms) $(printf '%s\n' "${m[@]}" | awk '{print $2}' | tr '\n' ' ')"
echo "median tallowick $pm ms ($pl shared libraries), minimal $mm ms ($ml shared libraries); $RUNS runs each"
awk -v a="$pm" -v b="$mm" 'BEGIN {printf "first window/minimal ratio: %.2f\n", a / b}'
