#!/usr/bin/env bash
# A V4L2 camera unplugged and back while the video source dialog is open
# during a session (the capture loop waits while the dialog runs): both are
# said when they happen, not when the dialog closes, and no "no frame" line
# is said for the unplugged camera. The dialog's controls let go of the
# camera while it is away (a descriptor held would keep its number, and it
# would come back at another), and work on it again once it is back. After
# the dialog, the picture is the camera's again.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/resources.bash"
fake_camera /dev/video53

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"
export FAKE_V4L2_UNPLUG_AFTER=150 FAKE_V4L2_REPLUG_MS=1500 # 5 s into the session
# The capture log says when the dialog's controls have the camera again.
export QT_LOGGING_RULES="orvika.capture.info=true"
camera='orvika: camera "Fake USB Camera (/dev/video53)"'

start_app 20
keys space # Start
sleep 1
menu_command 1 # 視訊來源, open until Escape
dialog=$(xdotool search --all --pid "$app_pid" --name "Video Source" 2>/dev/null | head -n1 || true)
[ -n "$dialog" ] || fail "the video source dialog did not open"
wait_said "$camera was unplugged" 1 20
wait_said "$camera is back" 1 20
[ -n "$(xdotool search --all --pid "$app_pid" --name "Video Source" 2>/dev/null || true)" ] ||
  fail "the dialog closed before the camera was back"
# The dialog's controls are the camera's again: a change reaches the camera
# back (which came back with its default brightness, 0), and Cancel puts it
# back.
brightness_is() { [ "$(fake_says brightness)" = "$1" ]; }
wait_said "/dev/video53 opened again for its controls" 1 10
xdotool windowfocus "$dialog" 2>/dev/null || true
keys Tab Prior Prior Prior # Brightness +30
wait_until 5 brightness_is 30 || fail "the dialog's brightness did not reach the camera back: $(fake_says brightness)"
sleep 6 # longer than a stall, with the dialog open
xdotool windowfocus "$dialog" 2>/dev/null || true
keys Escape # Cancel
wait_until 5 brightness_is 0 || fail "Cancel left the camera back at brightness $(fake_says brightness)"
sleep 2
xdotool windowfocus "$window"
keys space # Stop
sleep 0.5
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
said=$(camera_problems "$app_log")
expected="$camera was unplugged
$camera is back"
[ "$said" = "$expected" ] || { cat "$app_log"; fail "expected unplugged and back, once each: $said"; }
# The frames after the dialog are the camera's live picture (its block
# moves), not its last picture before the unplug stamped anew.
readers Test.avi --finished --min 10 --moving-end 10 || fail "the recording"
echo "PASS"
