#!/usr/bin/env bash
# Fifty sessions, Start and Stop, on a V4L2 camera that orphans its buffers
# at each stop as videobuf2 cameras do: the camera streams in each one, and
# after the last Stop the program holds as many descriptors and threads as
# after the first. Its resident memory keeps level over the last 45 sessions
# (as a whole and per session, counted by the camera's STREAMONs),
# and no mapping of the camera's buffers stays behind a session. Run again
# with FAKE_V4L2_OLD_KERNEL=1: a kernel before 5.0, whose cameras neither
# orphan their buffers nor let them be freed while they are mapped.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/resources.bash"
fake_camera /dev/video55

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"

# Waits, up to 10 s, until the camera's state file says $1=$2.
wait_fake() {
  for _ in $(seq 200); do
    [ "$(fake_says "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "the camera never had $1=$2 (it has $(fake_says "$1"))"
}

small_quarantine
start_app 20
for round in $(seq 50); do
  frames=$( [ -f "$fake_state" ] && fake_says frames || echo 0)
  keys space # Start
  wait_fake streaming 1
  sleep 0.3
  keys space # Stop
  wait_fake streaming 0
  [ "$(fake_says frames)" -gt "${frames:-0}" ] || fail "session $round: the camera sent no frame"
  sleep 0.2
  # What it holds is the least of two seconds' looks (least_held): one look
  # 0.2 s after the fiftieth Stop, with scripts beside it, found one thread
  # more than after the first (7, then 8); a thread or descriptor kept by a
  # session is there at every look.
  [ "$round" = 1 ] && after_first=$(least_held)
  [ "$round" = 5 ] && watch_memory memfd:fake-v4l2 fake_says streamon # the first sessions warm up
done
after_last=$(least_held)
echo "after the first Stop: $after_first; after the fiftieth: $after_last"
memory_kept
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
[ "$after_last" = "$after_first" ] || fail "the program holds more after 50 sessions: $after_first, then $after_last"
problems=$(camera_problems "$app_log")
[ -z "$problems" ] || fail "the program said: $problems"
readers Test.avi --finished --min 1 || fail "the recording"
echo "PASS"
