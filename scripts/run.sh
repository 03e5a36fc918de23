#!/usr/bin/env bash
# Installs what the program itself needs (no test or packaging tools, and never npm), builds the
# desktop program and starts it. Once those packages are present it needs no network.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh app
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQOR_BUILD_TESTS=OFF -DVELQOR_BUILD_BENCH=OFF
cmake --build build-release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Velqor is built (build-release/velqor) but no display is available: set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run." >&2
  exit 1
fi
exec ./build-release/velqor
