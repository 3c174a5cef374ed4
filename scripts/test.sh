#!/usr/bin/env bash
# Installs what is missing, then builds and runs the tests three ways: every
# test in the release build (with the bench signature against the commit
# messages) and under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# threaded search (helper threads, the shared table, a two-thread bench)
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
bash scripts/signature.sh build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCORVANE_SANITIZE=ON -DCORVANE_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON -DCORVANE_BENCHMARKS=OFF
cmake --build build-tsan -j"$jobs" --target search_tests corvane
./build-tsan/tests/search/search_tests
(cd build-tsan && ./corvane bench 8 16 2 > /dev/null)
echo "All tests passed."
