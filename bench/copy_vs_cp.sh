#!/usr/bin/env bash
# Copies (a) 10,000 files of 4 KiB and (b) 8 files of 64 MiB from one folder into an
# empty one, with the program's copy run (copy_run_driver: the Start command's code, the
# progress window shown and repainted after every row, and the one flush of the
# destination's file system at the end), offscreen and on a private X server (Xvfb); with
# GNU `cp -n` followed by `sync -f` on the destination (the same flush); and with the floor
# probe (floor_probe: anonymous files, copy_file_range and linkat on four threads, one
# syncfs, no window), in runs taking turns. Prints the medians, each with its flush, and,
# last, the ratios of the medians: against cp (offscreen), then against the floor on X11.
# Before them, where the run's time goes: the run with nothing done for a row's text and
# repaint (the copy engine alone), and a row's text and repaint alone, offscreen and on X11.
#
#   bench/copy_vs_cp.sh [BUILD_DIR]      (RUNS=5 by default; TMPDIR picks the disk)
set -euo pipefail

BUILD=${1:-build}
RUNS=${RUNS:-5}
DRIVER=$BUILD/bench/copy_run_driver
FLOOR=$BUILD/bench/floor_probe
for tool in "$DRIVER" "$FLOOR"; do
    [[ -x $tool ]] || { echo "build the ${tool##*/} target first ($tool)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is needed (scripts/deps.sh test)" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen

WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/copy_vs_cp.XXXXXX")
XPID=
trap '[[ -n $XPID ]] && kill "$XPID"; rm -rf "$WORK"' EXIT

# A private X server; it writes its display number once it accepts connections.
Xvfb -displayfd 1 -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$WORK/display" 2>/dev/null &
XPID=$!
for ((t = 0; t < 100; t++)); do
    [[ $(wc -l <"$WORK/display") -ge 1 ]] && break
    sleep 0.1
done
DISPLAY_X=:$(head -n 1 "$WORK/display")
[[ $DISPLAY_X != : ]] || { echo "Xvfb did not start" >&2; exit 1; }
# The driver on that display; no session bus, so that nothing is asked of the user's.
on_x11() {
    DISPLAY=$DISPLAY_X QT_QPA_PLATFORM=xcb \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/copy-vs-cp-bus "$@" 2>/dev/null
}

"$DRIVER" make "$WORK/small" 10000 4096
"$DRIVER" make "$WORK/large" 8 $((64 * 1024 * 1024))
sync

fresh() { rm -rf "$WORK/dst"; mkdir "$WORK/dst"; sync; }

count_ok() {  # every file arrived
    local want=$1 got
    got=$(find "$WORK/dst" -type f | wc -l)
    [[ $got == "$want" ]] || { echo "expected $want files, found $got" >&2; exit 1; }
}

ours() {  # seconds of the copy run, and of its flush
    local src=$1 want=$2 line
    fresh
    line=$("$DRIVER" run "$WORK/$src" "$WORK/dst")
    count_ok "$want"
    awk '{print $6, $8}' <<<"$line"
}

ours_x11() {  # the same on the X server
    local src=$1 want=$2 line
    fresh
    line=$(on_x11 "$DRIVER" run "$WORK/$src" "$WORK/dst")
    count_ok "$want"
    awk '{print $6, $8}' <<<"$line"
}

floor() {  # seconds of the floor probe, and of its syncfs
    local src=$1 want=$2 line
    fresh
    line=$("$FLOOR" "$WORK/$src" "$WORK/dst")
    count_ok "$want"
    awk '{print $6, $8}' <<<"$line"
}

engine() {  # seconds of the copy run without a row's text and repaint
    local src=$1 want=$2 line
    fresh
    line=$("$DRIVER" engine "$WORK/$src" "$WORK/dst")
    count_ok "$want"
    awk '{print $6}' <<<"$line"
}

repaint() {  # microseconds of one row's text and repaint
    "$DRIVER" repaint 10000 | awk '{print $6}'
}

repaint_x11() {
    on_x11 "$DRIVER" repaint 10000 | awk '{print $6}'
}

theirs() {  # seconds of cp -n and sync -f on the destination, and of the sync
    local src=$1 want=$2 t0 t1 t2
    fresh
    t0=$(date +%s.%N)
    cp -n "$WORK/$src"/* "$WORK/dst"/
    t1=$(date +%s.%N)
    sync -f "$WORK/dst"
    t2=$(date +%s.%N)
    count_ok "$want"
    awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {printf "%.6f %.6f\n", c - a, c - b}'
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# The median of the first or second column of "total flush" pairs.
totals() { printf '%s\n' "$@" | awk '{print $1}' | median; }
flushes() { printf '%s\n' "$@" | awk '{print $2}' | median; }

declare -A times
for set in small large; do
    want=$([[ $set == small ]] && echo 10000 || echo 8)
    o=() x=() c=() f=()
    for ((r = 1; r <= RUNS; r++)); do
        # Each takes every place in the turn in some run.
        case $((r % 4)) in
        1) o+=("$(ours $set $want)"); x+=("$(ours_x11 $set $want)")
           c+=("$(theirs $set $want)"); f+=("$(floor $set $want)") ;;
        2) x+=("$(ours_x11 $set $want)"); c+=("$(theirs $set $want)")
           f+=("$(floor $set $want)"); o+=("$(ours $set $want)") ;;
        3) c+=("$(theirs $set $want)"); f+=("$(floor $set $want)")
           o+=("$(ours $set $want)"); x+=("$(ours_x11 $set $want)") ;;
        0) f+=("$(floor $set $want)"); o+=("$(ours $set $want)")
           x+=("$(ours_x11 $set $want)"); c+=("$(theirs $set $want)") ;;
        esac
    done
    times[$set.ours]=$(totals "${o[@]}")
    times[$set.x11]=$(totals "${x[@]}")
    times[$set.cp]=$(totals "${c[@]}")
    times[$set.floor]=$(totals "${f[@]}")
    echo "$set: copy runs offscreen (total flush) $(printf '[%s] ' "${o[@]}")"
    echo "$set: copy runs on X11 (total flush) $(printf '[%s] ' "${x[@]}")"
    echo "$set: cp -n + sync runs (total sync) $(printf '[%s] ' "${c[@]}")"
    echo "$set: floor probe runs (total syncfs) $(printf '[%s] ' "${f[@]}")"
    echo "$set: median copy offscreen ${times[$set.ours]} s (flush $(flushes "${o[@]}") s)," \
        "on X11 ${times[$set.x11]} s (flush $(flushes "${x[@]}") s)," \
        "cp -n + sync ${times[$set.cp]} s (sync $(flushes "${c[@]}") s)," \
        "floor ${times[$set.floor]} s (syncfs $(flushes "${f[@]}") s)"
    e=()
    for ((r = 1; r <= RUNS; r++)); do e+=("$(engine $set $want)"); done
    echo "$set: engine alone (no text, no repaint) runs ${e[*]}; median $(printf '%s\n' "${e[@]}" | median) s"
done
p=() q=()
for ((r = 1; r <= RUNS; r++)); do p+=("$(repaint)"); q+=("$(repaint_x11)"); done
echo "text and repaint alone, per row, offscreen: runs ${p[*]} us; median $(printf '%s\n' "${p[@]}" | median) us"
echo "text and repaint alone, per row, on X11: runs ${q[*]} us; median $(printf '%s\n' "${q[@]}" | median) us"

echo "$(cp --version | head -n 1); $RUNS runs each; $(nproc) CPUs"
awk -v a="${times[small.ours]}" -v b="${times[small.cp]}" \
    -v c="${times[large.ours]}" -v d="${times[large.cp]}" \
    'BEGIN {printf "copy/(cp -n + sync) ratio small: %.2f large: %.2f\n", a / b, c / d}'
awk -v a="${times[small.ours]}" -v b="${times[small.floor]}" \
    -v c="${times[large.ours]}" -v d="${times[large.floor]}" \
    'BEGIN {printf "copy/floor ratio offscreen small: %.2f large: %.2f\n", a / b, c / d}'
awk -v a="${times[small.x11]}" -v b="${times[small.floor]}" \
    -v c="${times[large.x11]}" -v d="${times[large.floor]}" \
    'BEGIN {printf "copy/floor ratio x11 small: %.2f large: %.2f\n", a / b, c / d}'
