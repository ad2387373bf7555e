#!/usr/bin/env bash
# CPU cost of a capture sequence: the test camera (or ORVIKA_CAMERA if set)
# for N seconds through the capture service alone, under Xvfb, in a build
# without sanitizers. Expect >= 570 frames in 20 s and a few percent of one
# core at most.
# Usage: bench/capture_cpu.sh [seconds] [build dir]
source "$(dirname "$0")/build.bash" "${2:-}"
source "$repo_dir/tests/e2e/display.bash"
own_display "${1:-20}" "$build"
release_build capture_cpu
ORVIKA_CAMERA="${ORVIKA_CAMERA:-test}" "$build/bench/capture_cpu" "${1:-20}"
