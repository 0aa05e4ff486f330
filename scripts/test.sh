#!/usr/bin/env bash
# Builds and runs every test (on Qt's offscreen platform: no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/build.sh
# A Cyrillic single-byte locale lets the tests check narrow text for real (best effort).
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.cp1251$' && command -v localedef >/dev/null; then
  sudo=(); [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo=(sudo)
  "${sudo[@]}" localedef -i ru_RU -f CP1251 ru_RU.CP1251 2>/dev/null || true
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
