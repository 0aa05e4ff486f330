#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it (.clang-format).
# Fix with: clang-format -i FILE...   or, for your own changes: git clang-format main
# The files are those git tracks; outside a git checkout (an unpacked archive), every .cpp and
# .h below the root except the build folders (build*/).
set -euo pipefail
cd "$(dirname "$0")/.."
# Another major version formats some constructs differently: the one the tree is formatted with.
wanted=14
command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/deps.sh test)" >&2; exit 1; }
major=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
if [ "$major" != "$wanted" ]; then
  echo "clang-format $wanted is wanted, found ${major:-an unknown version} ($(command -v clang-format)):" \
       "its output differs; install clang-format-$wanted and put it first on PATH" >&2
  exit 1
fi
list=$(mktemp)
trap 'rm -f "$list"' EXIT
if git rev-parse --is-inside-work-tree >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel)" = "$PWD" ]; then
  git ls-files -z -- '*.cpp' '*.h' >"$list"
else
  find . \( -path './build*' -o -path './.git' \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) \
    -print0 | sort -z >"$list"
fi
xargs -0 --no-run-if-empty clang-format --dry-run --Werror <"$list"
echo "format: $(tr -cd '\0' <"$list" | wc -c) files as .clang-format says"
