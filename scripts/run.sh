#!/usr/bin/env bash
# Builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Tallowick is built (build/app/tallowick), but there is no graphical display to show it on.
Run this command from a desktop session, or connect with "ssh -X", or use a virtual display:
    sudo apt-get install xvfb && xvfb-run -a build/app/tallowick
MSG
  exit 2
fi
exec build/app/tallowick
