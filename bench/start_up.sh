#!/usr/bin/env bash
# The time from starting the program to its first window mapped on a private X server (Xvfb,
# no window manager), and the shared libraries loaded by then, against a minimal Qt Widgets
# program (minimal_widgets: an application and one shown window), in runs taking turns; and,
# for comparison, against the same minimal program showing one line of text (--text). All
# run with the same environment: a home and a temporary folder of their own (each start is
# ended once its window is mapped, so what it leaves there goes with the bench's folder) and
# no session bus. Prints each run, the medians and, last, the ratio of the medians to the
# minimal program. With WM set, that window manager runs on the private server first
# (WM=openbox): the first window mapped is then the frame it puts around the program's window.
#
#   bench/start_up.sh [BUILD_DIR]      (RUNS=11 by default; WM=openbox for a manager)
set -euo pipefail
source "$(dirname "$0")/common.sh"

BUILD=${1:-build}
RUNS=${RUNS:-11}
PROGRAM=$BUILD/app/tallowick
MINIMAL=$BUILD/bench/minimal_widgets
WATCH=$BUILD/bench/first_map
need_built "$PROGRAM" "$MINIMAL" "$WATCH"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/start_up.XXXXXX")
XPID=
WMPID=
trap '[[ -n $WMPID ]] && kill "$WMPID"; [[ -n $XPID ]] && kill "$XPID"; rm -rf "$WORK"' EXIT
source "$(dirname "$0")/private_xvfb.sh"
start_private_xvfb "$WORK"
mkdir -p "$WORK/home/.config" "$WORK/home/.cache" "$WORK/home/.local/share" "$WORK/runtime" \
    "$WORK/tmp"
chmod 700 "$WORK/runtime"
if [[ -n ${WM:-} ]]; then
    command -v "$WM" >/dev/null || { echo "$WM is not installed" >&2; exit 2; }
    HOME="$WORK/home" DISPLAY="$DISPLAY_X" "$WM" >/dev/null 2>&1 &
    WMPID=$!
    # Up once it has claimed the screen: its check window names itself on the root.
    for ((t = 0; t < 100; t++)); do
        DISPLAY="$DISPLAY_X" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '#' && break
        sleep 0.1
    done
    sleep 0.5
    echo "window manager: $WM"
fi

first_map() {  # "ms N libraries M" for one start of "$@"
    env -i PATH="$PATH" LANG="${LANG:-C.UTF-8}" DISPLAY="$DISPLAY_X" \
        QT_QPA_PLATFORM=xcb HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" \
        XDG_CACHE_HOME="$WORK/home/.cache" XDG_DATA_HOME="$WORK/home/.local/share" \
        XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK/tmp" \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/start-up-bus \
        "$WATCH" "$@" 2>/dev/null
}


first_map "$MINIMAL" >/dev/null  # the libraries in the page cache for all
first_map "$MINIMAL" --text >/dev/null
first_map "$PROGRAM" >/dev/null
p=() m=() t=()
for ((r = 1; r <= RUNS; r++)); do
    if ((r % 2)); then
        p+=("$(first_map "$PROGRAM")"); m+=("$(first_map "$MINIMAL")")
        t+=("$(first_map "$MINIMAL" --text)")
    else
        t+=("$(first_map "$MINIMAL" --text)"); m+=("$(first_map "$MINIMAL")")
        p+=("$(first_map "$PROGRAM")")
    fi
done
field() { printf '%s\n' "${@:2}" | awk -v f="$1" '{print $f}'; }
times() { field 2 "$@" | tr '\n' ' '; }
pm=$(field 2 "${p[@]}" | median) pl=$(field 4 "${p[@]}" | median)
mm=$(field 2 "${m[@]}" | median) ml=$(field 4 "${m[@]}" | median)
tm=$(field 2 "${t[@]}" | median) tl=$(field 4 "${t[@]}" | median)
echo "tallowick: first window mapped after (ms) $(times "${p[@]}")"
echo "minimal Qt Widgets program: (ms) $(times "${m[@]}")"
echo "minimal program with a line of text: (ms) $(times "${t[@]}")"
echo "median tallowick $pm ms ($pl shared libraries), minimal $mm ms ($ml shared libraries)," \
    "minimal with text $tm ms ($tl shared libraries); $RUNS runs each"
awk -v a="$pm" -v b="$tm" 'BEGIN {printf "first window/minimal with text ratio: %.2f\n", a / b}'
awk -v a="$pm" -v b="$mm" 'BEGIN {printf "first window/minimal ratio: %.2f\n", a / b}'
