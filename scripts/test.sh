#!/usr/bin/env bash
# Sets up, builds (under AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every test; then runs the tests of the capture threads (label
# `threads`) again under ThreadSanitizer, in a tree of their own (build-tsan)
# that builds only what they run. Both trees are built at -O1 with line tables
# only (-g1): enough for the sanitizers' reports to name file and line, and
# about a third quicker to compile than -O2 -g. The ThreadSanitizer tree, and
# the release tree the package test makes its package from, build at the
# lowest priority while the main tests run (most of them wait on a camera's
# frames or a window), so that it all takes little more than the tests alone.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
quick=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKA_SANITIZE=ON -DORVIKA_BENCH=OFF "${quick[@]}"
cmake --build build-test -j"$(nproc)"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIKA_TSAN=ON -DORVIKA_BENCH=OFF \
  "${quick[@]}" >/dev/null
tsan_log="build-tsan/build.log"
nice -n 19 cmake --build build-tsan -j"$(nproc)" --target orvika test_platform_capture fake_v4l2_camera \
  >"$tsan_log" 2>&1 &
tsan_build=$!
# The package test (install_package, the last) builds this tree itself if it
# is not built by then, and waits for this build if it is still under way.
nice -n 19 bash scripts/package.sh --no-setup --build-only build-test/package-release \
  >build-test/package-release.log 2>&1 &
package_build=$!
trap 'kill "$tsan_build" "$package_build" 2>/dev/null || true' EXIT

ctest --test-dir build-test --output-on-failure -j1 # a failure ends the script (the trap stops the build)

echo "test: the capture threads under ThreadSanitizer (build-tsan, ctest -L threads)"
if ! wait "$tsan_build"; then
  cat "$tsan_log"
  echo "test: the ThreadSanitizer tree did not build" >&2
  exit 1
fi
trap - EXIT
ctest --test-dir build-tsan --output-on-failure -j1 -L threads
