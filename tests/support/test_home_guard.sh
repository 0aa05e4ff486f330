#!/bin/sh
# The home guard fails on what the program or the tests could write to the user's folders
# (made, changed, removed) and lets other programs' entries pass.
# Usage: test_home_guard.sh HOME_GUARD
set -eu
guard=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_CACHE_HOME
mkdir -p "$HOME/.config" "$HOME/.cache"
echo old >"$HOME/.config/QtProject.conf"
failures=0

# expect pass|fail WHAT COMMAND: snapshot, COMMAND, check.
expect() {
    want=$1 what=$2
    shift 2
    sh "$guard" snapshot "$work/snapshot"
    sh -c "$*"
    if sh "$guard" check "$work/snapshot" >"$work/out" 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: the guard says $got, $want expected" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    else
        echo "ok: $what ($got)"
    fi
}

expect pass "nothing done" true
expect pass "other programs' entries" \
    "mkdir -p '$HOME/.config/editor' '$HOME/.cache/fontconfig' && touch '$HOME/.config/editor/rc' '$HOME/.cache/fontconfig/c' '$HOME/.new-file'"
expect fail "the toolkit's settings changed" "echo longer >'$HOME/.config/QtProject.conf'"
expect fail "the toolkit's settings removed" "rm '$HOME/.config/QtProject.conf'"
expect fail "the program's settings made" "mkdir '$HOME/.config/Tallowick' && touch '$HOME/.config/Tallowick/Tallowick.conf'"
expect fail "a file added in the program's settings" "touch '$HOME/.config/Tallowick/more.conf'"
expect fail "a test program's cache made" "mkdir -p '$HOME/.cache/test_main_window/qmlcache'"
[ "$failures" -eq 0 ]
