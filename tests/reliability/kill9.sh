#!/usr/bin/env bash
# kill -9 at random moments of a recording session: each time, ffprobe,
# ffmpeg, GStreamer and OpenCV must read every whole frame of Test.avi, and
# its header may lag by one frame at most.
# Usage: kill9.sh PATH/TO/orvika [rounds]   (10 rounds unless given;
# ORVIKA_SEED replays the moments of an earlier run)
source "$(dirname "$0")/../e2e/lib.bash"
rounds="${2:-10}"
seed_moments "kill -9 during a session: $rounds rounds"
failed=0
for round in $(seq "$rounds"); do
  session_for_a_while 0.2 6.0
  kill -9 "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  printf 'round %2d, killed after %4s s: ' "$round" "$delay"
  readers Test.avi --tolerance 1 || failed=$((failed + 1))
done
echo "kill -9: $((rounds - failed)) of $rounds rounds read whole by every reader"
[ "$failed" = 0 ]
