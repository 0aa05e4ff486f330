#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) into build-run/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLOWICK_TESTS=OFF -DTALLOWICK_BENCH=OFF >/dev/null
cmake --build build-run --target tallowick --parallel "$(nproc)"
# The program checks the display itself and says what to do when there is none.
exec "$PWD/build-run/app/tallowick"
