#!/usr/bin/env bash
# A long session with a camera that comes and goes (or stays, or stays
# away), on the release program: descriptors, threads and RSS once a sample
# period, the recording's verdict at the end. See bench/soak_session.sh for
# the cases and bench/README.md for figures.
# Usage: bench/soak.sh CASE [MINUTES (60)] [SAMPLE_SECONDS (60)] [build dir]
# (SOAK_RETURNS=N: until the camera was back N times, MINUTES at most.)
source "$(dirname "$0")/build.bash" "${4:-}"
release_build orvika fake_v4l2_camera
export FAKE_V4L2_LIBRARY="$build/tests/support/v4l2_camera/fake_v4l2_camera.so"
exec bash "$repo_dir/bench/soak_session.sh" "$build/app/orvika" "${1:?case: present, flaky, away, startstop, pipewire}" \
  "${2:-60}" "${3:-60}"
