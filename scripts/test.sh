#!/usr/bin/env bash
# Builds and runs every test, as CI does (on Qt's offscreen platform: no display needed):
#   the format check (scripts/check_format.sh);
#   the dev preset (build/, warnings are errors), clang-tidy over the production code
#   (scripts/check_tidy.sh) and the whole suite;
#   the tree as an unpacked git archive: format check, build and the dev suite (scripts/check_archive.sh);
#   the asan preset (build-asan/, AddressSanitizer + UndefinedBehaviorSanitizer) and the whole suite;
#   the tsan preset (build-tsan/, ThreadSanitizer) and the tests with threads of their own
#   (test_copy_run, test_start, test_progress_window, test_key_check, test_audit).
# Every test runs with a temporary home of its own; the suite fails if the real one gained anything.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
# A Cyrillic single-byte locale lets the tests check narrow text for real, and a Russian UTF-8
# one the texts a Russian user reads (best effort).
for charmap in CP1251 UTF-8; do
  short=$(echo "$charmap" | tr 'A-Z' 'a-z' | tr -d '-')
  if ! locale -a 2>/dev/null | grep -qi "^ru_RU\.$short\$" && command -v localedef >/dev/null; then
    sudo=(); [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo=(sudo)
    "${sudo[@]}" localedef -i ru_RU -f "$charmap" "ru_RU.$charmap" 2>/dev/null || true
  fi
done
export QT_QPA_PLATFORM=offscreen
# The compiler cache (ccache, when installed) keys on paths below this folder, so that a clone in
# another folder finds what an earlier one compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs=$(nproc)
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }

step format
bash scripts/check_format.sh
for preset in dev asan tsan; do
  step "$preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --parallel "$jobs"
  if [ "$preset" = dev ]; then
    step "dev: clang-tidy"
    bash scripts/check_tidy.sh build
  fi
  step "$preset: tests"
  ctest --preset "$preset" --parallel "$jobs"
  if [ "$preset" = dev ]; then
    step "archive"
    bash scripts/check_archive.sh
  fi
done
step "all passed"
