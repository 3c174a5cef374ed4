#!/usr/bin/env bash
# Cross-builds the engine library for 64-bit Windows (build-windows/
# corvane_engine.dll) with MinGW-w64 and runs the C host test, built as a
# Windows program, against the DLL under wine; also builds the console
# program build-windows/corvane.exe and checks its bench node total against
# the history's, as the test command does for the Linux program, and that
# its match plays the same games on two threads as on one. Skips with a message when the cross compiler or wine
# is not installed (bash scripts/install-deps.sh --windows installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || ! command -v wine >/dev/null 2>&1; then
  echo "Windows cross build skipped: g++-mingw-w64-x86-64-posix and wine are not installed" \
       "(bash scripts/install-deps.sh --windows installs them)."
  exit 0
fi
jobs=$(nproc)
# wine keeps its Windows folder tree inside the build folder, and stays quiet.
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all
mkdir -p build-windows
# The build runs two Windows tools at once (the resource embedder and the
# table solver). Two wine processes that both find no prefix race to create
# it and one fails, so create it here first, and keep one wine server
# running for the whole script so they never race to start one either.
wine wineboot --init >/dev/null 2>&1
wineserver -w
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DCORVANE_TESTS=OFF -DCORVANE_BENCHMARKS=OFF -DCORVANE_WINDOW=OFF
cmake --build build-windows -j"$jobs" --target corvane_engine corvane_engine_host_test corvane
x86_64-w64-mingw32-objdump -p build-windows/corvane_engine.dll |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p'
# A playnow stop may take up to half a second under wine.
(cd build-windows && wine ./corvane_engine_host_test.exe corvane_engine.dll 0.5)
bash scripts/signature.sh build-windows
# Games at a fixed depth come out the same whichever worker thread plays them.
(cd build-windows &&
  wine ./corvane.exe match builtin builtin --games 8 --depth 4 --concurrency 2 --out match2.pdn >/dev/null &&
  wine ./corvane.exe match builtin builtin --games 8 --depth 4 --concurrency 1 --out match1.pdn >/dev/null &&
  cmp match1.pdn match2.pdn && rm -f match1.pdn match2.pdn)
echo "Windows cross build: corvane_engine.dll passed its host test and corvane.exe its bench and match under wine."
