#!/usr/bin/env bash
# clang-tidy (.clang-tidy: bugprone, performance, concurrency, readability, modernize) over the
# production code, in parallel; any finding fails. Reads the compile commands of a configured
# and built folder.
# Usage: scripts/check_tidy.sh [BUILD_DIR]   (default build/, the dev preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
wanted=14
for tool in clang-tidy run-clang-tidy; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh test)" >&2; exit 1; }
done
major=$(clang-tidy --version | sed -n 's/.*LLVM version \([0-9]*\).*/\1/p')
if [ "$major" != "$wanted" ]; then
  echo "clang-tidy $wanted is wanted, found ${major:-an unknown version}: its checks differ" >&2
  exit 1
fi
[ -f "$build/compile_commands.json" ] || {
  echo "no $build/compile_commands.json: configure and build first (cmake --preset dev)" >&2
  exit 1
}
# The production code: the layers' own sources and headers, never tests, benchmarks or what
# the build generates.
code="$PWD/(platform|dialogs|job|desktop|ui|app|key)/"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -p "$build" -j "$(nproc)" -quiet -header-filter="^$code" "^$code.*\.cpp$" >"$log" 2>&1 ||
  status=$?
# What clang-tidy says about code it does not check is left out.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^clang-tidy-?[0-9]* |^Running clang-tidy' ||
  true
files=$(grep -cE "\"file\": \"$code.*\.cpp\"" "$build/compile_commands.json" || true)
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above (.clang-tidy)" >&2
  exit 1
fi
echo "tidy: $files files as .clang-tidy says"
