#!/usr/bin/env bash
# Installs what is missing, builds the release program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
if [ $# -eq 0 ]; then set -- bench; fi
./build/corvane "$@"
