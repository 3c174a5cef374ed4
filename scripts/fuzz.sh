#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets of fuzz/ with
# clang 14 (AddressSanitizer + UndefinedBehaviorSanitizer, in build-fuzz)
# and runs each for SECONDS (default 60), one after another, from its seed
# corpus fuzz/corpus/<target> (the committed seeds are only read; new
# inputs go to build-fuzz/corpus/<target>). An input that crashes a target
# is kept in build-fuzz/crashes/<target>/ and the script exits non-zero.
# Each target's executions and corpus size are printed at the end.
# CORVANE_WERROR=ON in the environment (the test command sets it) makes
# compiler warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage : scripts/fuzz.sh [SECONDS]  (a whole number of seconds per target, default 60)" >&2
  exit 1
fi
targets=(fen pdn paste nets text_nets book params container trice library_board)
bash scripts/install-deps.sh  # clang 14 and libFuzzer when missing

CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON \
      -DCORVANE_TESTS=OFF -DCORVANE_BENCHMARKS=OFF -DCORVANE_WINDOW=OFF \
      -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}" > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

status=0
summary=()
for t in "${targets[@]}"; do
  work=build-fuzz/corpus/$t
  crashes=build-fuzz/crashes/$t
  log=build-fuzz/fuzz-$t.log
  mkdir -p "$work" "$crashes"
  # Seeds too large to commit come from the program's own files.
  if [ "$t" = nets ]; then cp resources/nets/Nets24.cvn "$work/builtin_nets"; fi
  echo "Fuzzing $t for $seconds s"
  seeds=()
  if [ -d "fuzz/corpus/$t" ]; then seeds=("fuzz/corpus/$t"); fi
  if ./build-fuzz/fuzz/${t}_fuzz -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$work" "${seeds[@]}" > "$log" 2>&1; then
    result=ok
  else
    result="CRASHED (input in $crashes/, log $log)"
    status=1
    grep -E "ERROR|property broken|SUMMARY" "$log" | head -5 || true
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  summary+=("$(printf '  %-10s %12s executions  %5s corpus inputs  %s' "$t" "${runs:-?}" \
                "$(ls "$work" | wc -l)" "$result")")
done
echo "Fuzzing, $seconds s per target:"
printf '%s\n' "${summary[@]}"
exit $status
