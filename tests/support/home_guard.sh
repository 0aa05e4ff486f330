#!/bin/sh
# Shows that the tests leave the user's folders alone: "snapshot FILE" notes what is there
# before the tests, "check FILE" fails on any entry made, changed or removed since. Only what
# the program and the tests could write is looked at: the toolkit's own settings (QtProject)
# and those of the program and the test programs (named after them: Tallowick, tallowick-key,
# test_*, save_in_process) in the configuration and cache folders, and the toolkit's shader
# cache. Entries other programs make there meanwhile (a shared machine) do not count.
# Usage: home_guard.sh snapshot|check FILE
set -eu
cmd=${1:-}
file=${2:-}
[ -n "$cmd" ] && [ -n "$file" ] || { echo "usage: $0 snapshot|check FILE" >&2; exit 2; }
home=${HOME:?}
config=${XDG_CONFIG_HOME:-$home/.config}
cache=${XDG_CACHE_HOME:-$home/.cache}

# One line per file or folder below the entries that could be ours: path, size and time of the
# last change.
listing() {
    for dir in "$config" "$cache"; do
        [ -d "$dir" ] || continue
        find "$dir" -mindepth 1 -maxdepth 1 \( -iname 'qtproject*' -o -iname 'tallowick*' \
            -o -name 'test_*' -o -name 'save_in_process*' -o -name 'qtshadercache*' \) \
            -exec find {} -printf '%p %s %T@\n' \;
    done
    return 0
}

case $cmd in
snapshot)
    listing | LC_ALL=C sort >"$file"
    ;;
check)
    [ -f "$file" ] || { echo "no snapshot at $file" >&2; exit 2; }
    changed=$(listing | LC_ALL=C sort | LC_ALL=C comm -3 "$file" -)
    if [ -n "$changed" ]; then
        echo "The tests changed the toolkit's or the program's settings in $config or $cache" >&2
        echo "(before: flush left, after: indented):" >&2
        echo "$changed" >&2
        exit 1
    fi
    echo "Nothing of the toolkit's or the program's changed in $config or $cache"
    ;;
*)
    echo "unknown command: $cmd" >&2
    exit 2
    ;;
esac
