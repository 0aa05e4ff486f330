#!/bin/sh
# Runs a test with a home, configuration, cache, data, state, runtime and temporary folder of
# its own, removed when it ends, so that no test reads or writes the user's or another test's,
# and without the user's session bus. The temporary folder (TMPDIR) is open to every user and
# sticky, as /tmp is, for the tests that act as another user; the rest is the test's alone.
# Whatever the test leaves there is removed, folders it closed opened for their owner first;
# the exit status is the test's (a signal's 128 + N), whether or not the removal managed.
# Usage: run_isolated.sh COMMAND [ARG...]
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/tallowick-home.XXXXXX")
remove_root() {
  status=$?
  trap - EXIT
  chmod -R u+rwX "$root" 2>/dev/null || true
  rm -rf "$root" 2>/dev/null || echo "run_isolated.sh: cannot remove $root" >&2
  exit "$status"
}
trap remove_root EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -m 0700 "$root/home" "$root/config" "$root/cache" "$root/data" "$root/state" "$root/runtime"
mkdir "$root/tmp"
chmod 1777 "$root/tmp"
chmod 0711 "$root"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_CACHE_HOME="$root/cache"
export XDG_DATA_HOME="$root/data"
export XDG_STATE_HOME="$root/state"
export XDG_RUNTIME_DIR="$root/runtime"
export TMPDIR="$root/tmp"
unset DBUS_SESSION_BUS_ADDRESS
status=0
"$@" || status=$?
exit "$status"
