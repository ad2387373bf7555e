#!/usr/bin/env bash
# The real program under Xvfb with the test camera (idle, a recorded session,
# clicks during it, start-up time, peak RSS) beside ffmpeg and GStreamer doing
# the same live job, and sessions from camera-like sources beside GStreamer
# doing the same job, and sessions from the tests' V4L2 camera in user space
# beside gst-launch-1.0 reading the same device; see bench/live.py. Builds the
# release program and the camera first.
# Usage: bench/live.sh [build dir] [rounds] [--cameras-only | --v4l2-only]
source "$(dirname "$0")/build.bash" "${1:-}"
source "$repo_dir/tests/e2e/display.bash"
own_display "$build" "${2:-3}" "${@:3}"
release_build orvika fake_v4l2_camera
export FAKE_V4L2_LIBRARY="$build/tests/support/v4l2_camera/fake_v4l2_camera.so"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$repo_dir/bench/live.py" "$build/app/orvika" "$work" "${2:-3}" "${@:3}"
