#!/usr/bin/env bash
# Sets up, builds (under AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every test; then runs the tests of the capture and notices threads
# (label `threads`) again under ThreadSanitizer, in a tree of their own
# (build-tsan) that builds only what they run. Both trees are built at -O1
# with line tables only (-g1): enough for the sanitizers' reports to name file
# and line, and about a third quicker to compile than -O2 -g. The
# ThreadSanitizer tree, and the release tree the package test makes its
# package from, build at the lowest priority while the main tests run (most of
# them wait on a camera's frames or a window), so that it all takes little
# more than the tests alone. On a busy machine the lowest priority gets next
# to nothing: what is left of those builds when the tests are through is
# finished at the normal one.
#
# The tests run side by side (ctest -j, see test_jobs), each e2e script with a
# display, runtime folder, session bus and test camera of its own. A test
# that cannot run here (status 77, skipped) fails in this command
# (ORVIKA_TESTS_STRICT=1): everything the tests need is installed by
# scripts/setup.sh, so a skip means something that should work did not.
#
#   bash scripts/test.sh          everything, as above
#   bash scripts/test.sh --unit   after a change: builds the test programs and
#                                 the tests' V4L2 camera in build-test and runs
#                                 them (label `unit`), a few minutes
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
unit_only=0
[ "${1:-}" = --unit ] && unit_only=1

quick=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
export ORVIKA_TESTS_STRICT=1
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

# How many tests at once: most of them wait on a camera's frames, a window or
# a timer, so twice the processors keeps them busy without the waits' margins
# (all wide: a hang is told from a slow answer) coming near; the tests that
# judge the window's answer times run alone (RUN_SERIAL, tests/CMakeLists.txt).
# ORVIKA_TEST_JOBS overrides.
test_jobs() {
  echo "${ORVIKA_TEST_JOBS:-$(( $(nproc) * 2 ))}"
}

# Runs ctest with the arguments given and fails if any test was skipped:
# ctest counts a skip apart from a failure, and exits 0.
run_ctest() {
  local log status
  log="$(mktemp)"
  { ctest --output-on-failure "$@"; echo "$?" >"$log.status"; } 2>&1 | tee "$log"
  status=$(cat "$log.status")
  rm -f "$log.status"
  local skipped='^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Skipped|Not Run)'
  if grep -E -q "$skipped" "$log"; then
    echo "test: tests skipped or not run (ORVIKA_TESTS_STRICT=1: a skip fails the test command):" >&2
    grep -E "$skipped" "$log" >&2
    status=1
  fi
  rm -f "$log"
  return "$status"
}

if [ "$unit_only" = 1 ]; then
  [ -f build-test/CMakeCache.txt ] ||
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKA_SANITIZE=ON -DORVIKA_BENCH=OFF \
      "${quick[@]}"
  cmake --build build-test -j"$(nproc)" --target unit_tests
  run_ctest --test-dir build-test -j"$(test_jobs)" -L unit
  exit 0
fi

bash scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKA_SANITIZE=ON -DORVIKA_BENCH=OFF "${quick[@]}"
cmake --build build-test -j"$(nproc)"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKA_TSAN=ON -DORVIKA_BENCH=OFF \
  "${quick[@]}" >/dev/null
tsan_log="build-tsan/build.log"
tsan_targets=(orvika test_platform_capture fake_v4l2_camera)

# Starts a build at the lowest priority, in a process group of its own (the
# group's number is $!), so that it can be stopped whole, ninja and compilers.
# Its session of its own is also a scheduling group of its own (autogroup),
# which would share the processor with the tests' as an equal whatever the
# nice value of its processes: the group's is set to the lowest too.
build_in_background() {
  local log="$1"
  shift
  setsid bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true; exec nice -n 19 "$@"' build "$@" \
    >"$log" 2>&1 &
}
# Stops a background build if it is still under way, and waits until the
# last of its group is gone (ninja writes its logs as it stops); ninja keeps
# what it has finished, so building again goes on from there.
stop_background() {
  kill -TERM -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  while kill -0 -- "-$1" 2>/dev/null; do sleep 0.1; done
}

build_in_background "$tsan_log" cmake --build build-tsan -j"$(nproc)" --target "${tsan_targets[@]}"
tsan_build=$!
# The package test configures the release tree with this tree's compiler
# launcher (ccache, where build-test has one, as CMAKE_CXX_COMPILER_LAUNCHER
# in its environment): built without it here, the test built it all again
# (7 minutes).
launcher="$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' build-test/CMakeCache.txt)"
build_in_background build-test/package-release.log \
  env ${launcher:+CMAKE_CXX_COMPILER_LAUNCHER="$launcher"} \
  bash scripts/package.sh --no-setup --build-only build-test/package-release
package_build=$!
trap 'stop_background "$tsan_build"; stop_background "$package_build"' EXIT

jobs="$(test_jobs)"
echo "test: $jobs tests at once on $(nproc) processors"
# A failure ends the script (the trap stops the builds).
run_ctest --test-dir build-test -j"$jobs" -E '^install_package$'
stop_background "$package_build"
stop_background "$tsan_build"
# The package test builds the release tree where the background build left it.
run_ctest --test-dir build-test -R '^install_package$'

echo "test: the capture and notices threads under ThreadSanitizer (build-tsan, ctest -L threads)"
echo "test: building what is left of build-tsan (its log: $tsan_log)"
if ! cmake --build build-tsan -j"$(nproc)" --target "${tsan_targets[@]}" >>"$tsan_log" 2>&1; then
  cat "$tsan_log"
  echo "test: the ThreadSanitizer tree did not build" >&2
  exit 1
fi
trap - EXIT
run_ctest --test-dir build-tsan -j"$jobs" -L threads
