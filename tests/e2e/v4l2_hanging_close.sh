#!/usr/bin/env bash
# A USB camera that stops answering (its firmware wedged, a hub resetting):
# its STREAMOFF and its last close() each hang for 10 s. Whatever point of
# the hang the user acts at, the window answers at once (a switch to grey
# shows within a second), EXIT takes the window away within a second, the
# program ends within the 5 s it gives a camera still closing, with status
# 0, and the recording is finished and read whole.
#
#   streamoff   Stop, then EXIT while the camera's STREAMOFF hangs
#   close       Stop, then EXIT once STREAMOFF is over: the close hangs then
#   streaming   EXIT during the session: STREAMOFF and close hang after it
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/wedged_camera.bash"
fake_camera /dev/video57

export FAKE_V4L2_MODES="YUYV:320x240@30"
app_log="$work/app.log"

for case in streamoff close streaming; do
  rm -f Test.avi "$fake_state" "$app_log" "$FAKE_V4L2_HANG_FILE"
  start_app 20
  touch "$FAKE_V4L2_HANG_FILE"
  keys space # Start
  wait_until 10 fake_is streaming 1 || fail "$case: the camera never streamed"
  sleep 1.5
  case $case in
    streamoff)
      keys space # Stop
      wait_until 5 fake_is hanging streamoff || fail "$case: STREAMOFF never hung"
      window_answers "$case"
      ;;
    close)
      keys space # Stop
      wait_until 5 fake_is hanging streamoff || fail "$case: STREAMOFF never hung"
      window_answers "$case"
      wait_until 15 fake_is hanging none || fail "$case: STREAMOFF never ended"
      window_answers "$case"
      ;;
  esac
  exit_and_time "$case"
  [ "$(fake_says hangs)" -ge 1 ] || fail "$case: the camera never hung"
  readers Test.avi --finished --min 3 || fail "$case: the recording"
  others=$(camera_problems "$app_log" | grep -v 'did not close within 5 seconds' || true)
  [ -z "$others" ] || fail "$case: the program also said: $others"
done
echo "PASS"
