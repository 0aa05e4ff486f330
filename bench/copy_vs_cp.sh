#!/usr/bin/env bash
# Copies (a) 10,000 files of 4 KiB and (b) 8 files of 64 MiB from one folder into an
# empty one, with the program's copy run (copy_run_driver: the Start command's code, the
# progress window shown and repainted after every row, offscreen, and the one flush of the
# destination's file system at the end) and with GNU `cp -n` followed by `sync -f` on the
# destination (the same flush), in alternating runs. Prints the medians, each with its
# flush, and, last, the ratios of the medians. Before them, where the run's time goes: the
# run with nothing done for a row's text and repaint (the copy engine alone), and a row's
# text and repaint alone.
#
#   bench/copy_vs_cp.sh [BUILD_DIR]      (RUNS=5 by default; TMPDIR picks the disk)
set -euo pipefail

BUILD=${1:-build}
RUNS=${RUNS:-5}
DRIVER=$BUILD/bench/copy_run_driver
[[ -x $DRIVER ]] || { echo "build the copy_run_driver target first ($DRIVER)" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen

WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/copy_vs_cp.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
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
    o=() c=()
    for ((r = 1; r <= RUNS; r++)); do
        if ((r % 2)); then
            o+=("$(ours $set $want)"); c+=("$(theirs $set $want)")
        else
            c+=("$(theirs $set $want)"); o+=("$(ours $set $want)")
        fi
    done
    times[$set.ours]=$(totals "${o[@]}")
    times[$set.cp]=$(totals "${c[@]}")
    echo "$set: copy runs (total flush) $(printf '[%s] ' "${o[@]}")"
    echo "$set: cp -n + sync runs (total sync) $(printf '[%s] ' "${c[@]}")"
    echo "$set: median copy ${times[$set.ours]} s (flush $(flushes "${o[@]}") s)," \
        "cp -n + sync ${times[$set.cp]} s (sync $(flushes "${c[@]}") s)"
    e=()
    for ((r = 1; r <= RUNS; r++)); do e+=("$(engine $set $want)"); done
    echo "$set: engine alone (no text, no repaint) runs ${e[*]}; median $(printf '%s\n' "${e[@]}" | median) s"
done
p=()
for ((r = 1; r <= RUNS; r++)); do p+=("$(repaint)"); done
echo "text and repaint alone, per row: runs ${p[*]} us; median $(printf '%s\n' "${p[@]}" | median) us"

echo "$(cp --version | head -n 1); $RUNS runs each; $(nproc) CPUs"
awk -v a="${times[small.ours]}" -v b="${times[small.cp]}" \
    -v c="${times[large.ours]}" -v d="${times[large.cp]}" \
    'BEGIN {printf "copy/(cp -n + sync) ratio small: %.2f large: %.2f\n", a / b, c / d}'
