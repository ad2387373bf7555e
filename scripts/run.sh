#!/usr/bin/env bash
# Sets up, builds and runs Orvika.
#  - With a display: runs the program. When no camera is found (and
#    ORVIKA_CAMERA is not set), it uses the built-in test camera and says so.
#  - Without a display: runs a scripted demo with the test camera (start,
#    about 5 s of session, stop, EXIT) in a display of its own, which the
#    test harness starts (tests/e2e/display.bash: Xvfb with -noreset), then
#    prints what ffprobe says of Test.avi and where the screenshot taken
#    mid-session is.
# Test.avi is written to the current directory.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKA_TESTS=OFF -DORVIKA_BENCH=OFF >/dev/null
cmake --build "$here/build" --target orvika -j"$(nproc)"
orvika="$here/build/app/orvika"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

have_camera() {
  compgen -G "/dev/video*" >/dev/null
}

display_works() {
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 || [ -n "${WAYLAND_DISPLAY:-}" ]
}

if display_works; then
  if [ -z "${ORVIKA_CAMERA:-}" ] && ! have_camera; then
    echo "run: no camera found; using the built-in test camera (ORVIKA_CAMERA=test)"
    export ORVIKA_CAMERA=test
  fi
  exec "$orvika"
fi

echo "run: no display; running a scripted demo with the test camera in a display of its own (Xvfb -noreset)"
exec bash "$here/scripts/demo.sh" "$orvika"
