#!/usr/bin/env bash
# Builds the program alone into build-run/ and makes its Debian package there
# (build-run/tallowick_<version>_<architecture>.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLOWICK_TESTS=OFF -DTALLOWICK_BENCH=OFF >/dev/null
cmake --build build-run --parallel "$(nproc)"
(cd build-run && cpack -G DEB)
