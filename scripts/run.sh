#!/usr/bin/env bash
# Builds the program and its key companion (no tests, no benchmarks) into build-run/ and starts
# the program; the companion is build-run/app/tallowick-key.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLOWICK_TESTS=OFF -DTALLOWICK_BENCH=OFF >/dev/null
cmake --build build-run --target tallowick tallowick-key --parallel "$(nproc)"
# The program checks the display itself and says what to do when there is none.
exec "$PWD/build-run/app/tallowick"
