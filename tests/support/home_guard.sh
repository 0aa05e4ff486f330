#!/bin/sh
# Shows that the tests leave the user's home alone: "snapshot FILE" notes what is there before
# the tests, "check FILE" fails on any entry of the home folder or of the configuration folder
# that was not there before, and on any change to the toolkit's own settings.
# Usage: home_guard.sh snapshot|check FILE
set -eu
cmd=${1:-}
file=${2:-}
[ -n "$cmd" ] && [ -n "$file" ] || { echo "usage: $0 snapshot|check FILE" >&2; exit 2; }
home=${HOME:?}
config=${XDG_CONFIG_HOME:-$home/.config}

# One line per entry: "new PATH" for every entry, "changed PATH SIZE MTIME" for the toolkit's
# settings, whose changes count too.
listing() {
    [ -d "$home" ] && find "$home" -mindepth 1 -maxdepth 1 -printf 'new %p\n'
    if [ -d "$config" ]; then
        find "$config" -mindepth 1 -printf 'new %p\n'
        find "$config" -mindepth 1 \( -name 'QtProject*' -o -path '*/QtProject/*' \) \
            -printf 'changed %p %s %T@\n'
    fi
    return 0
}

case $cmd in
snapshot)
    listing | LC_ALL=C sort >"$file"
    ;;
check)
    [ -f "$file" ] || { echo "no snapshot at $file" >&2; exit 2; }
    gained=$(listing | LC_ALL=C sort | LC_ALL=C comm -13 "$file" -)
    if [ -n "$gained" ]; then
        echo "The tests changed the home folder ($home) or the configuration folder ($config):" >&2
        echo "$gained" >&2
        exit 1
    fi
    echo "Nothing new in $home or $config"
    ;;
*)
    echo "unknown command: $cmd" >&2
    exit 2
    ;;
esac
