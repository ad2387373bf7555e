#!/usr/bin/env bash
# A PipeWire camera that goes while one of its frames is still on its way
# through the capture pipeline: the frame must not be read from PipeWire's
# buffers, which go with the camera. The capture tests' case for it
# (PipeWireFrames) runs here against a PipeWire session of this script's own,
# three times, each with a camera made anew.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"

tests="$(dirname "$orvika")/../tests/test_platform_capture"
[ -x "$tests" ] || fail "no capture tests at $tests"
for round in 1 2 3; do
  camera_node inflight-camera "In-flight Camera" || skip "PipeWire made no test camera"
  ORVIKA_TEST_PIPEWIRE_NODE=$(node_id inflight-camera) "$tests" --gtest_filter='PipeWireFrames.*' \
    >"$work/round.$round" 2>&1 || { cat "$work/round.$round"; fail "round $round"; }
  grep -q '^\[  PASSED  \] 1 test' "$work/round.$round" || { cat "$work/round.$round"; fail "round $round: not run"; }
done
echo "PASS"
