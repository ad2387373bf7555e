#!/usr/bin/env bash
# Another camera chosen in the source dialog while the camera in use stops
# answering (its STREAMOFF and last close() hang for 10 s each): the dialog
# goes and the window answers at once, the session goes on from the camera
# chosen, and EXIT, while the old camera is still closing, takes the window
# away within a second and ends the program within its bound. The recording
# is finished and read whole. The camera chosen is a PipeWire one.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/wedged_camera.bash"

other="Orvika Spare Camera"
camera_node orvika_spare "$other" || skip "PipeWire made no test camera"
fake_camera /dev/video58
export FAKE_V4L2_MODES="YUYV:320x240@30"
export QT_LOGGING_RULES="orvika.capture.info=true"
app_log="$work/app.log"

start_app 20
touch "$FAKE_V4L2_HANG_FILE"
keys space # Start
wait_until 10 fake_is streaming 1 || fail "the camera never streamed"
sleep 1.5

menu_command 1 # 視訊來源: the camera in use first (the monitor does not list it), then the PipeWire one
t0=$(date +%s.%N)
keys Down Return
wait_until 5 no_dialog || fail "the source dialog stayed"
gone=$(since "$t0")
echo "the dialog went after $gone s"
[ "$(echo "$gone <= 1.0" | bc)" = 1 ] || fail "the dialog stayed $gone s after the choice"
wait_until 5 fake_is hanging streamoff || fail "the old camera's STREAMOFF never hung"
xdotool windowfocus "$window"
sleep 0.3
window_answers "after the switch"
wait_said "driver 0 is now $other" 1
wait_said "opening $other" 1
sleep 2.5
keys space # Stop
sleep 0.5
exit_and_time "switch"
[ "$(fake_says hanging)" != none ] || fail "the old camera was no longer hanging at EXIT: the check came too late"
readers Test.avi --finished --min 8 || fail "the recording"
others=$(camera_problems "$app_log" | grep -v 'did not close within 5 seconds' || true)
[ -z "$others" ] || fail "the program also said: $others"
echo "PASS"
