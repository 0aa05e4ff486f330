#!/bin/sh
# Runs a test with a home, configuration, cache, data, state and runtime folder of its own,
# removed when it ends, so that no test reads or writes the user's, and without the user's
# session bus.
# Usage: run_isolated.sh COMMAND [ARG...]
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/tallowick-home.XXXXXX")
trap 'rm -rf "$root"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$root/home" "$root/config" "$root/cache" "$root/data" "$root/state" "$root/runtime"
chmod 0700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_CACHE_HOME="$root/cache"
export XDG_DATA_HOME="$root/data"
export XDG_STATE_HOME="$root/state"
export XDG_RUNTIME_DIR="$root/runtime"
unset DBUS_SESSION_BUS_ADDRESS
status=0
"$@" || status=$?
exit "$status"
