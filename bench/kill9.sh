#!/usr/bin/env bash
# kill -9 at ten random moments of a recording session of the real program:
# for each, what ffprobe, ffmpeg, GStreamer and OpenCV read of Test.avi and
# what its header says, against the whole frames in the file.
# Usage: bench/kill9.sh [build dir] [rounds]
source "$(dirname "$0")/reliability_lib.bash"
rounds="${2:-10}"
seed=${ORVIKA_SEED:-$$}
RANDOM=$seed
echo "kill -9 during a session: $rounds rounds (ORVIKA_SEED=$seed)"
failed=0
for round in $(seq "$rounds"); do
  work="$(mktemp -d)"
  cd "$work"
  start_app
  keys space                       # Start
  delay=$(random_seconds 0.2 6.0)
  sleep "$delay"
  kill -9 "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  printf 'round %2d, killed after %4s s: ' "$round" "$delay"
  readers Test.avi --tolerance 1 || failed=$((failed + 1))
  cd /; rm -rf "$work"
done
echo "kill -9: $((rounds - failed)) of $rounds rounds read whole by every reader"
[ "$failed" = 0 ]
