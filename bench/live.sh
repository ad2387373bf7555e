#!/usr/bin/env bash
# The real program under Xvfb with the test camera (idle, a recorded session,
# clicks during it, start-up time, peak RSS) beside ffmpeg and GStreamer doing
# the same live job, and sessions from camera-like sources beside GStreamer doing
# the same job; see bench/live.py. Builds the release program first.
# Usage: bench/live.sh [build dir] [rounds] [--cameras-only]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$here/build-bench}")"

if [ -z "${ORVIKA_BENCH_DISPLAY:-}" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKA_SANITIZE=OFF -DORVIKA_BENCH=ON \
    -DORVIKA_TESTS=OFF >/dev/null
  cmake --build "$build" --target orvika -j2 >/dev/null
  export ORVIKA_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$build" "${2:-3}" "${@:3}"
fi
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/bench/live.py" "$build/app/orvika" "$work" "${2:-3}" "${@:3}"
