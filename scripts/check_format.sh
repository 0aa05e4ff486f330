#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (.clang-format).
# Fix with: clang-format -i FILE...   or, for your own changes: git clang-format main
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/deps.sh test)" >&2; exit 1; }
git ls-files -z -- '*.cpp' '*.h' | xargs -0 --no-run-if-empty clang-format --dry-run --Werror
echo "format: $(git ls-files -- '*.cpp' '*.h' | wc -l) files as .clang-format says"
