#!/usr/bin/env bash
# Installs what is missing, then builds and runs the tests three ways: every
# test in the release build (with the bench signature against the commit
# messages; the trainer's Python tests run there too) and under
# AddressSanitizer + UndefinedBehaviorSanitizer (the board window's tests on
# Qt's offscreen platform, and its screenshot test on an Xvfb server through
# xvfb-run, included), and the threaded code (the search's helper threads and
# shared table, a two-thread bench, the window's engine thread, the endgame
# file generator's workers) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --training
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
bash scripts/signature.sh build
echo "Window screenshots: build/screenshots/"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCORVANE_SANITIZE=ON -DCORVANE_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON -DCORVANE_BENCHMARKS=OFF
cmake --build build-tsan -j"$jobs" --target search_tests ui_tests ui_window_tests corvane egdb_tests
./build-tsan/tests/search/search_tests
./build-tsan/tests/egdb/egdb_tests --gtest_filter='Dtw*'
./build-tsan/tests/ui/ui_tests
# Qt's libraries are not instrumented: their own threads' allocations (its
# painter's thread pool) are left out, the program's accesses are all checked.
(cd build-tsan/tests/ui && TSAN_OPTIONS=ignore_noninstrumented_modules=1 ./ui_window_tests)
(cd build-tsan && ./corvane bench 8 16 2 > /dev/null)
echo "All tests passed."
