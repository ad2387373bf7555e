#!/usr/bin/env bash
# The conversion room's fuzz targets (CMakeLists.txt here), built with clang
# in a build folder of their own and run for a bounded time each.
#   run.sh build BUILD_DIR            configures and builds them, makes the seeds
#   run.sh run BUILD_DIR TARGET SECS  runs fuzz_TARGET for SECS seconds
# A run fails on a crash, a sanitizer's report, a fault at a guard page, an
# input that takes longer than 3 s (the largest frame a target allows takes
# milliseconds, under the sanitizers, on a loaded machine), one allocation
# above 64 MB or the process above 1 GB (the largest frame needs a few MB),
# and when fewer than FUZZ_MIN_EXECS inputs (default 2000, some tens of times
# fewer than two loaded cores run in 25 s) were run: a target that has grown
# slow for every input. It starts from the seeds, with a corpus of its own in
# BUILD_DIR, and prints what libFuzzer counted: the executions and their
# rate. An input that failed is kept in BUILD_DIR/artifacts. With
# CMAKE_CXX_COMPILER_LAUNCHER set (ccache), the build uses it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
what="$1"
build="$2"

case "$what" in
build)
  clang=$(command -v clang++-14 || command -v clang++ || true)
  if [ -z "$clang" ]; then
    echo "FAIL: no clang++ (package clang-14, see scripts/setup.sh)" >&2
    exit 1
  fi
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clang" \
    ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"} >/dev/null
  cmake --build "$build" -j2
  rm -rf "$build/seeds"
  "$build/make_seeds" "$build/seeds"
  for folder in "$build/seeds"/*; do echo "$(ls "$folder" | wc -l) seeds in $folder"; done
  ;;
run)
  target="$3"
  seconds="$4"
  program="$build/fuzz_$target"
  [ -x "$program" ] || { echo "FAIL: $program is not built (run.sh build first)" >&2; exit 1; }
  corpus="$build/corpus/$target"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$build/artifacts"
  log="$build/fuzz_$target.log"
  status=0
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$program" -max_total_time="$seconds" -timeout=3 -malloc_limit_mb=64 -rss_limit_mb=1024 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$corpus" "$build/seeds/$target" \
    >"$log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    tail -n 60 "$log"
    echo "FAIL: fuzz_$target ended with status $status; the input is in $build/artifacts" >&2
    exit 1
  fi
  grep -E '^(INFO: Seed|Done|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb))' "$log" || true
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  floor=${FUZZ_MIN_EXECS:-2000}
  if [ -z "$execs" ] || [ "$execs" -lt "$floor" ]; then
    tail -n 20 "$log"
    echo "FAIL: fuzz_$target ran ${execs:-no} inputs in $seconds s, fewer than $floor: its inputs have grown slow" >&2
    exit 1
  fi
  echo "PASS: fuzz_$target, $seconds s on $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
  ;;
*)
  echo "usage: run.sh build BUILD_DIR | run.sh run BUILD_DIR TARGET SECONDS" >&2
  exit 2
  ;;
esac
