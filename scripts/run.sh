#!/usr/bin/env bash
# Installs what is missing, builds the release program and runs it: with no
# arguments the board window when a display is available, else the engine
# benchmark; with arguments, the tool they name. Only the program is built
# (not the tests or the speed programs: scripts/test.sh builds those).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target corvane
if [ $# -eq 0 ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/corvane
  fi
  echo "No display for the board window: running the engine benchmark (corvane bench) instead."
  set -- bench
fi
exec ./build/corvane "$@"
