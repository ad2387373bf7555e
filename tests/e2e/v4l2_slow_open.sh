#!/usr/bin/env bash
# A camera whose every open() takes 5 s (a hub resetting it, a driver waiting
# for the device to wake). The program opens it on the camera's own thread:
# its window shows while the camera's first open still hangs, and answers its
# user (every _NET_WM_PING within half a second) throughout. The format dialog opened
# while the camera is still being opened comes up at once, says so, and lists
# the camera's sizes once they are known; a Start given before the open is
# through is queued behind it, and the picture comes once the camera is open;
# then Stop, and EXIT takes the window away within a second. (The window's
# answers are measured up to EXIT: a program that ends answers no more, with
# or without a camera.) A camera this slow still answers within the kernel's own
# timeout: nothing is said of it.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/wedged_camera.bash"
source "$e2e_dir/window_ping.bash"
fake_camera /dev/video60

export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30" FAKE_V4L2_HANG=open FAKE_V4L2_HANG_MS=5000
unset FAKE_V4L2_HANG_FILE # every open, from the start
export QT_LOGGING_RULES="orvika.capture.info=true"
app_log="$work/app.log"

# Starts the program and fails unless its window showed while the camera's
# first open still hung: the window waited for no open. (How long a window
# takes to show at all is the machine's: a sanitized build on a busy machine
# takes more than a second with any camera.)
start_quickly() { # $1: the case
  start_app 20 >"$marks/started"
  local shown hanging opens
  hanging=$(fake_says hanging) opens=$(fake_says hangs)
  shown=$(sed -n 's/^window .* found after \(.*\) s$/\1/p' "$marks/started")
  echo "$1: the window showed after $shown s; the camera's open: ${hanging:-none} hanging, $opens begun"
  [ "$hanging" = open ] && [ "$opens" = 1 ] || fail "$1: the window showed only after the camera's open ($shown s)"
}

nothing_said() { # $1: the case
  local said
  said=$(camera_problems "$app_log")
  [ -z "$said" ] || fail "$1: the program said: $said"
}

# The format dialog first, while the camera is still being opened; then a
# session.
start_quickly "format dialog"
ping_start
began=$(date +%s.%N)
mark() { echo "$(since "$began") s: $*"; }
menu_command 0 # 視訊格式
wait_said 'video format dialog: the camera is still being opened' 1 1
[ "$(fake_says hanging)" = open ] || fail "format dialog: the camera's open was over before the dialog came"
wait_said 'video format dialog lists 320x240, 640x480$' 1 15
mark "format dialog filled in"
keys Escape
wait_until 10 no_dialog || fail "the format dialog did not close"
xdotool windowfocus "$window"
sleep 0.3
mark Start
keys space # Start
wait_until 20 fake_is streaming 1 || { cat "$app_log"; fail "format dialog: the camera never streamed"; }
sleep 1.5
mark Stop
keys space # Stop
wait_recording_stopped Test.avi
ping_at_most "through the format dialog while the camera opened, a session and its Stop" 0.5
exit_and_time "format dialog"
readers Test.avi --finished --min 3 || fail "format dialog: the recording"
fake_pictures_upright || fail "format dialog: the recording is not the camera's picture"
nothing_said "format dialog"

# Start at once, before the open is through: the picture once it is.
rm -f Test.avi "$fake_state"
: >"$app_log"
start_quickly "early start"
ping_start
keys space # Start
sleep 0.3
[ "$(fake_says hanging)" = open ] || fail "early start: the camera's open was over before the Start"
wait_until 20 fake_is streaming 1 || { cat "$app_log"; fail "early start: the camera never streamed"; }
sleep 1.5
keys space # Stop
wait_recording_stopped Test.avi
ping_at_most "through a Start given while the camera opened, and Stop" 0.5
exit_and_time "early start"
readers Test.avi --finished --min 3 || fail "early start: the recording"
fake_pictures_upright || fail "early start: the recording is not the camera's picture"
nothing_said "early start"
echo "PASS"
