#!/usr/bin/env bash
# Installs what is missing, then builds and runs the tests three ways: every
# test in the release build (with the bench signature against the commit
# messages; the trainer's Python tests run there too) and under
# AddressSanitizer + UndefinedBehaviorSanitizer (the board window's tests on
# Qt's offscreen platform, and its screenshot test on an Xvfb server through
# xvfb-run, included), and the threaded code (the search's helper threads and
# shared table, a two-thread bench, the window's engine thread, the engine
# library's host with its playnow thread, the endgame file generator's
# workers) under ThreadSanitizer; then the fuzz targets, built with clang 14,
# each run for 10 s over its seed corpus; then, when MinGW-w64 and wine are
# installed, the engine library as a Windows DLL. The project's own builds
# here treat compiler warnings as errors (CORVANE_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --training
jobs=$(nproc)
export CORVANE_WERROR=ON  # also read by scripts/fuzz.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVANE_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
bash scripts/signature.sh build
echo "Window screenshots: build/screenshots/"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCORVANE_SANITIZE=ON -DCORVANE_BENCHMARKS=OFF -DCORVANE_WERROR=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON -DCORVANE_BENCHMARKS=OFF \
      -DCORVANE_WERROR=ON
cmake --build build-tsan -j"$jobs" --target search_tests ui_tests ui_window_tests corvane library_host_test egdb_tests
./build-tsan/tests/search/search_tests
./build-tsan/tests/library/library_host_test ./build-tsan/libcorvane_engine.so 1.0
./build-tsan/tests/egdb/egdb_tests --gtest_filter='Dtw*'
./build-tsan/tests/ui/ui_tests
# Qt's libraries are not instrumented: their own threads' allocations (its
# painter's thread pool) are left out, the program's accesses are all checked.
(cd build-tsan/tests/ui && TSAN_OPTIONS=ignore_noninstrumented_modules=1 ./ui_window_tests)
(cd build-tsan && ./corvane bench 8 16 2 > /dev/null)

bash scripts/fuzz.sh 10

# The engine library as a Windows DLL under wine, when both are installed
# (the script says so and skips otherwise).
bash scripts/cross-windows.sh
echo "All tests passed."
