#!/usr/bin/env bash
# CPU cost of a capture sequence: the test camera (or ORVIKA_CAMERA if set)
# for N seconds through the capture service alone, under Xvfb, in a build
# without sanitizers. Expect >= 570 frames in 20 s and a few percent of one
# core at most.
# Usage: bench/capture_cpu.sh [seconds] [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
build="${2:-$here/build-bench}"

if [ -z "${ORVIKA_BENCH_DISPLAY:-}" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKA_SANITIZE=OFF -DORVIKA_BENCH=ON \
    -DORVIKA_TESTS=OFF >/dev/null
  cmake --build "$build" --target capture_cpu -j2 >/dev/null
  export ORVIKA_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$seconds" "$build"
fi
export ORVIKA_CAMERA="${ORVIKA_CAMERA:-test}" XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
"$build/bench/capture_cpu" "$seconds"
