#!/usr/bin/env bash
# The tree as it would be shipped (git archive of the working tree's tracked files, unpacked
# where no git checkout is around) passes the format check, configures with the dev preset,
# builds and passes the dev suite: nothing it needs is left out of the archive or asks git.
# Skipped outside a git checkout (then the tree is already such an archive).
set -euo pipefail
trap 'echo "archive: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "archive: skipped, not a git checkout"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tracked files as they are now, committed or not: read from the working tree by the
# index's list, which writes nothing in the checkout (git stash create, which refreshes the
# index, has been seen to fail without a word for an ordinary user right after the suite).
git ls-files -z | tar --null --no-recursion --ignore-failed-read -T - -cf - | tar -x -C "$work"
cd "$work"
bash scripts/check_format.sh
# The compiler cache finds what the tree's own builds compiled (paths below the unpacked root).
export CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=true
# Quiet unless it fails; then the end of what the step said.
quiet() { "$@" >"$work/step.log" 2>&1 || { tail -n 60 "$work/step.log"; return 1; }; }
quiet cmake --preset dev
quiet cmake --build --preset dev --parallel "$(nproc)"
ctest --preset dev --parallel "$(nproc)" >"$work/ctest.log" || { cat "$work/ctest.log"; exit 1; }
echo "archive: formatted, built and tested outside git"
