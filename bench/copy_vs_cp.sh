#!/usr/bin/env bash
# Copies (a) 10,000 files of 4 KiB and (b) 8 files of 64 MiB from one folder into an
# empty one, with the program's copy run (copy_run_driver: the Start command's code, the
# progress window shown and repainted after every row, and the one flush of the
# destination's file system at the end), offscreen and on a private X server (Xvfb); with
# GNU `cp -n` followed by `sync -f` on the destination (the same flush); and with the floor
# probe (floor_probe: anonymous files, copy_file_range and linkat on four threads, one
# syncfs, no window), in runs taking turns. Prints the medians, each with its flush, and,
# last, the ratios of the medians: against cp (offscreen), then against the floor on X11.
# Where they are installed, the run on X11 is also set against `rsync -a`, `rclone copy`
# with 8 transfers and GNU parallel running `cp -n` (one job per CPU), each followed by the
# same flush, on lines of their own before the last.
# Before them, where the run's time goes: the run with nothing done for a row's text and
# repaint (the copy engine alone), and a row's text and repaint alone, offscreen and on X11.
#
#   bench/copy_vs_cp.sh [BUILD_DIR]      (RUNS=5 by default; TMPDIR picks the disk)
set -euo pipefail
source "$(dirname "$0")/common.sh"

BUILD=${1:-build}
RUNS=${RUNS:-5}
DRIVER=$BUILD/bench/copy_run_driver
FLOOR=$BUILD/bench/floor_probe
need_built "$DRIVER" "$FLOOR"
export QT_QPA_PLATFORM=offscreen

WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/copy_vs_cp.XXXXXX")
XPID=
trap '[[ -n $XPID ]] && kill "$XPID"; rm -rf "$WORK"' EXIT

# A private X server.
source "$(dirname "$0")/private_xvfb.sh"
start_private_xvfb "$WORK"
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

# A peer's copy of $src into the destination, then `sync -f` there: "total sync" seconds.
timed_peer() {
    local want=$1 t0 t1 t2
    shift
    fresh
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    sync -f "$WORK/dst"
    t2=$(date +%s.%N)
    count_ok "$want"
    awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {printf "%.6f %.6f\n", c - a, c - b}'
}
# The peers, their own settings and caches in the bench's folder, never the user's.
rsync_copy() { rsync -a "$WORK/$1"/ "$WORK/dst"/; }
rclone_copy() {
    HOME=$WORK/home RCLONE_CONFIG=$WORK/home/rclone.conf \
        rclone copy --transfers 8 --ignore-existing "$WORK/$1" "$WORK/dst"
}
parallel_copy() {
    find "$WORK/$1" -maxdepth 1 -type f -print0 |
        HOME=$WORK/home parallel --will-cite -0 -X -j "$(nproc)" cp -n {} "$WORK/dst"/
}
peers=()
declare -A peer_name=([rsync]="rsync -a" [rclone]="rclone, 8 transfers" [parallel]="parallel cp -n")
for peer in rsync rclone parallel; do
    if command -v "$peer" >/dev/null; then
        peers+=("$peer")
    else
        echo "$peer is not installed: left out" >&2
    fi
done
mkdir -p "$WORK/home"
: >"$WORK/home/rclone.conf"
run_one() {  # one run of runner $1 over set $2 of $3 files
    case $1 in
    ours) ours "$2" "$3" ;;
    x11) ours_x11 "$2" "$3" ;;
    cp) theirs "$2" "$3" ;;
    floor) floor "$2" "$3" ;;
    *) timed_peer "$3" "$1_copy" "$2" ;;
    esac
}

# The median of the first or second column of "total flush" pairs.
totals() { printf '%s\n' "$@" | awk '{print $1}' | median; }
flushes() { printf '%s\n' "$@" | awk '{print $2}' | median; }

declare -A times runs
runners=(ours x11 cp floor "${peers[@]}")
for set in small large; do
    want=$([[ $set == small ]] && echo 10000 || echo 8)
    for who in "${runners[@]}"; do runs[$who]=; done
    for ((r = 1; r <= RUNS; r++)); do
        # Each takes every place in the turn in some run.
        for ((k = 0; k < ${#runners[@]}; k++)); do
            who=${runners[(k + r) % ${#runners[@]}]}
            runs[$who]+="$(run_one "$who" $set $want)"$'\n'
        done
    done
    for who in "${runners[@]}"; do
        mapfile -t got < <(printf '%s' "${runs[$who]}")
        times[$set.$who]=$(totals "${got[@]}")
    done
    mapfile -t o < <(printf '%s' "${runs[ours]}")
    mapfile -t x < <(printf '%s' "${runs[x11]}")
    mapfile -t c < <(printf '%s' "${runs[cp]}")
    mapfile -t f < <(printf '%s' "${runs[floor]}")
    echo "$set: copy runs offscreen (total flush) $(printf '[%s] ' "${o[@]}")"
    echo "$set: copy runs on X11 (total flush) $(printf '[%s] ' "${x[@]}")"
    echo "$set: cp -n + sync runs (total sync) $(printf '[%s] ' "${c[@]}")"
    echo "$set: floor probe runs (total syncfs) $(printf '[%s] ' "${f[@]}")"
    echo "$set: median copy offscreen ${times[$set.ours]} s (flush $(flushes "${o[@]}") s)," \
        "on X11 ${times[$set.x11]} s (flush $(flushes "${x[@]}") s)," \
        "cp -n + sync ${times[$set.cp]} s (sync $(flushes "${c[@]}") s)," \
        "floor ${times[$set.floor]} s (syncfs $(flushes "${f[@]}") s)"
    for peer in "${peers[@]}"; do
        mapfile -t got < <(printf '%s' "${runs[$peer]}")
        echo "$set: ${peer_name[$peer]} + sync runs (total sync) $(printf '[%s] ' "${got[@]}" | sed 's/ $//');" \
            "median ${times[$set.$peer]} s (sync $(flushes "${got[@]}") s)"
    done
    e=()
    for ((r = 1; r <= RUNS; r++)); do e+=("$(engine $set $want)"); done
    echo "$set: engine alone (no text, no repaint) runs ${e[*]}; median $(printf '%s\n' "${e[@]}" | median) s"
done
p=() q=()
for ((r = 1; r <= RUNS; r++)); do p+=("$(repaint)"); q+=("$(repaint_x11)"); done
echo "text and repaint alone, per row, offscreen: runs ${p[*]} us; median $(printf '%s\n' "${p[@]}" | median) us"
echo "text and repaint alone, per row, on X11: runs ${q[*]} us; median $(printf '%s\n' "${q[@]}" | median) us"

# The first line of each version text (read whole: a reader that stops early breaks the pipe).
first_line() { awk 'NR == 1'; }
versions="$(cp --version | first_line)"
for peer in "${peers[@]}"; do
    case $peer in
    rsync) versions+="; $(rsync --version | first_line)" ;;
    rclone) versions+="; $(rclone version 2>/dev/null | first_line)" ;;
    parallel) versions+="; $(parallel --will-cite --version | first_line)" ;;
    esac
done
echo "$versions; $RUNS runs each; $(nproc) CPUs"
awk -v a="${times[small.ours]}" -v b="${times[small.cp]}" \
    -v c="${times[large.ours]}" -v d="${times[large.cp]}" \
    'BEGIN {printf "copy/(cp -n + sync) ratio small: %.2f large: %.2f\n", a / b, c / d}'
awk -v a="${times[small.ours]}" -v b="${times[small.floor]}" \
    -v c="${times[large.ours]}" -v d="${times[large.floor]}" \
    'BEGIN {printf "copy/floor ratio offscreen small: %.2f large: %.2f\n", a / b, c / d}'
for peer in "${peers[@]}"; do
    awk -v n="$peer" -v a="${times[small.x11]}" -v b="${times[small.$peer]}" \
        -v c="${times[large.x11]}" -v d="${times[large.$peer]}" \
        'BEGIN {printf "copy x11/%s ratio small: %.2f large: %.2f\n", n, a / b, c / d}'
done
awk -v a="${times[small.x11]}" -v b="${times[small.floor]}" \
    -v c="${times[large.x11]}" -v d="${times[large.floor]}" \
    'BEGIN {printf "copy/floor ratio x11 small: %.2f large: %.2f\n", a / b, c / d}'
