#!/usr/bin/env bash
# The real program under Xvfb with the test camera (idle, a recorded session,
# clicks during it, start-up time, peak RSS) beside ffmpeg and GStreamer doing
# the same live job, and sessions from camera-like sources beside GStreamer
# doing the same job; see bench/live.py. Builds the release program first.
# Usage: bench/live.sh [build dir] [rounds] [--cameras-only]
source "$(dirname "$0")/build.bash" "${1:-}"
source "$repo_dir/tests/e2e/display.bash"
own_display "$build" "${2:-3}" "${@:3}"
release_build orvika
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$repo_dir/bench/live.py" "$build/app/orvika" "$work" "${2:-3}" "${@:3}"
