#!/usr/bin/env bash
# The real program on a V4L2 camera through GStreamer's v4l2src: the fake USB
# camera (fake_camera.bash) with raw and MJPEG modes. The program must open
# YUYV 320x240 at 30/s and record the camera's picture upright, list the
# camera's sizes in the format dialog, and write a control changed in the
# source dialog to the device; a camera with MJPEG modes only is decoded, and
# its damaged frames and the frames whose header lies about their size are
# left out.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
fake_camera /dev/video57

export QT_LOGGING_RULES="orvika.capture.info=true"
app_log="$work/app.log"
log() { cat "$app_log"; }

# A recorded session of 2.5 s once the camera streams; the program's largest
# RSS during it goes to $peak_rss (kB). The recording holds a frame a tick
# (300 ms) from Start to Stop, however long the camera took to start: not
# one for each of the camera's 30 frames a second.
session() { # $1: what the camera is
  local started ticks
  started=$(date +%s.%N)
  keys space # Start
  wait_until 10 fake_is streaming 1 || { log; fail "$1: the camera is not streaming"; }
  peak_rss=0
  for _ in $(seq 25); do # the session records
    sleep 0.1
    now=$(rss_kb "$app_pid")
    [ "$now" -le "$peak_rss" ] || peak_rss=$now
  done
  keys space # Stop
  ticks=$(echo "($(date +%s.%N) - $started) / 0.3" | bc)
  wait_recording_stopped Test.avi
  readers Test.avi --finished --min 5 --max $((ticks + 2)) || { log; fail "$1: the recording"; }
  fake_pictures_upright || fail "$1: the recording is not the camera's picture"
}

no_problem_said() {
  if [ -n "$(camera_problems "$app_log")" ]; then
    log
    fail "$1: the program reported a camera problem"
  fi
}

# A camera that offers more than the program needs.
export FAKE_V4L2_MODES="YUYV:1280x720@10,640x480@30,320x240@30;MJPG:1280x720@30,1920x1080@30"
start_app 20
session "YUYV and MJPEG"
grep -q 'opening Fake USB Camera (/dev/video57) as video/x-raw, format=(string)YUY2, width=(int)320, height=(int)240, framerate=(fraction)30/1' \
  "$app_log" || { log; fail "the camera was not opened as YUYV 320x240 at 30/s"; }
[ "$(fake_says format)" = "YUYV 320x240 1/30" ] || fail "the device was set to $(fake_says format)"

menu_command 0 # 視訊格式
wait_said 'video format dialog lists 320x240, 640x480, 1280x720, 1920x1080$' 1
keys Return # OK, the size unchanged
wait_until 10 no_dialog || fail "the format dialog did not close"

# The source dialog: the camera list has the focus; Tab reaches the first
# control, Brightness (-64 to 64, 0), which Page Up moves by 10; two more Tabs
# reach "White Balance, Automatic" (On), which Up turns Off.
[ "$(fake_says brightness)" = 0 ] && [ "$(fake_says white_balance_automatic)" = 1 ] || fail "the camera's defaults"
menu_command 1 # 視訊來源
keys Tab Prior Tab Tab Up Return
wait_until 10 fake_is brightness 10 || { log; fail "brightness on the device is $(fake_says brightness), not 10"; }
wait_until 10 fake_is white_balance_automatic 0 || { log; fail "automatic white balance is still on on the device"; }
[ "$(fake_says white_balance_temperature)" = 4600 ] || fail "a control that was not changed was written"

xdotool windowfocus "$window"
sleep 0.3
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status"
no_problem_said "YUYV and MJPEG"
[ "$(fake_says streaming)" = 0 ] || fail "the camera still streams after the program ended"

# MJPEG only: its frames are JPEGs that the program decodes.
export FAKE_V4L2_MODES="MJPG:1920x1080@30,1280x720@30+15"
: >"$app_log"
# Each case starts without the recording before it, which the start would
# keep aside and say so: this case's lines are its camera's alone.
rm -f Test.avi
start_app 20
session "MJPEG only"
plain_peak_rss=$peak_rss
grep -q 'opening Fake USB Camera (/dev/video57) as image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30/1' "$app_log" \
  || { log; fail "the MJPEG camera was not opened at 1280x720, 30/s"; }
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || fail "MJPEG only: exit status $app_status"
no_problem_said "MJPEG only"

# A cheap webcam sends damaged MJPEG frames now and then; here every other
# one, each kind in turn (cut short, garbage in the scan, not a JPEG, empty).
# Each is left out, noted only in the debug category: the stream goes on,
# nothing is said, and no frame recorded shows part of a picture (the bars
# and the dark third below them, checked in every frame, would be grey).
export FAKE_V4L2_DAMAGED=2
export QT_LOGGING_RULES="orvika.capture.info=true;orvika.capture.debug=true"
: >"$app_log"
rm -f Test.avi # as above
start_app 20
session "damaged MJPEG"
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || fail "damaged MJPEG: exit status $app_status"
no_problem_said "damaged MJPEG"
# Every damaged frame is noted as skipped, whatever its kind: a decoder that
# let one kind through would note a quarter fewer. Two may be sent as the
# program stops reading, and never reach it.
damaged=$(fake_says damaged)
[ "$damaged" -ge 8 ] || fail "damaged MJPEG: the camera sent $damaged damaged frames"
skipped=$(grep -c 'skipped a damaged MJPEG frame' "$app_log" || true)
[ "$skipped" -le "$damaged" ] && [ "$skipped" -ge $((damaged - 2)) ] \
  || { log; fail "damaged MJPEG: $skipped frames noted as skipped of $damaged damaged sent"; }
unset FAKE_V4L2_DAMAGED

# A camera that lies about the size of every 15th frame: its header says
# 65000x65000 where the camera's mode is 1280x720. The frame is left out
# before anything is sized from it: the stream goes on, the program says
# nothing (a normal run, no debug category), the recording is the camera's
# picture, and the program grows no more than in the plain MJPEG session
# above (same camera, same mode, same length), with room for the allocator.
# Sized from the header, the first such frame had the decoder keep a buffer
# of 8125x8125x4 bytes (250 MB) for the rest of the run.
export FAKE_V4L2_OVERSIZED=15
unset QT_LOGGING_RULES
: >"$app_log"
rm -f Test.avi # as for the cases before
start_app 20
session "lying header"
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || fail "lying header: exit status $app_status"
[ "$(fake_says oversized)" -ge 4 ] || fail "lying header: the camera sent $(fake_says oversized) lying frames"
[ -z "$(said_lines "$app_log")" ] || { log; fail "lying header: the program said something"; }
echo "RSS at most $((plain_peak_rss / 1024)) MB in the plain MJPEG session, $((peak_rss / 1024)) MB with lying headers"
[ $((peak_rss - plain_peak_rss)) -le $((40 * 1024)) ] \
  || fail "lying header: RSS went to $((peak_rss / 1024)) MB, $((plain_peak_rss / 1024)) MB without the lying frames"
unset FAKE_V4L2_OVERSIZED
echo "PASS"
