#!/usr/bin/env bash
# The real program with sources that behave like real cameras: MJPEG only,
# and raw in several modes of which it must open 320x240 at 30/s. Each gives
# the stamped, upright picture, recorded whole.
# The first tick's frame is judged to be the camera's: with tests beside it on
# a loaded machine the raw source's first frame came after it (twice, at loads
# of 16 and 23), where it came in time alone.
# ctest: RUN_SERIAL TRUE
source "$(dirname "$0")/lib.bash"

export QT_LOGGING_RULES="orvika.capture.info=true"
app_log="$work/app.log"

# The last frame shows colour bars upright: blue at the top right, a bright
# bar at the top left above the dark bottom left. (A JPEG round trip of the
# fake camera stretches the bars' levels, so their exact values are not
# the test camera's.)
bars_upright() {
  ffmpeg -v error -sseof -0.1 -i Test.avi -frames:v 1 -f rawvideo -pix_fmt bgr24 - | /usr/bin/python3 -c '
import sys
d = sys.stdin.buffer.read()
px = lambda x, y: d[(y * 320 + x) * 3:(y * 320 + x) * 3 + 3]
b, g, r = px(300, 80)
top, bottom = sum(px(20, 80)), sum(px(20, 225))
sys.exit(0 if len(d) == 230400 and b > 150 and r < 80 and top > bottom + 150 else 1)'
}

session() { # $1: what the camera is; $2: options for the readers
  : >"$app_log"
  # The session before's recording would be kept aside and said: a line of
  # the program's that is no camera's problem.
  rm -f Test.avi
  start_app 20
  keys space # Start
  sleep 2.5
  keys space # Stop
  wait_recording_stopped Test.avi
  readers Test.avi --finished $2 --min 5 --max 12 || { cat "$app_log"; fail "$1: the recording"; }
  bars_upright || fail "$1: the picture is not the camera's bars, upright"
  keys Tab space # EXIT
  wait_app
  [ "$app_status" = 0 ] || fail "$1: exit status $app_status"
  if grep -q '^orvika: ' "$app_log"; then
    cat "$app_log"
    fail "$1: the program reported a camera problem"
  fi
}

export ORVIKA_CAMERA="videotestsrc is-live=true ! video/x-raw,width=1280,height=960,framerate=30/1 ! jpegenc ! image/jpeg,width=1280,height=960,framerate=30/1"
session "MJPEG only" ""
grep -q 'opening .* as image/jpeg, width=(int)1280, height=(int)960, framerate=(fraction)30/1' "$app_log" \
  || { cat "$app_log"; fail "the MJPEG camera was not opened in its mode"; }

export ORVIKA_CAMERA='videotestsrc is-live=true ! capsfilter caps="video/x-raw,width=1280,height=720,framerate=10/1; video/x-raw,width=640,height=480,framerate=30/1; video/x-raw,width=320,height=240,framerate=30/1"'
session "raw in three modes" --test-camera
grep -q 'opening .* as video/x-raw, width=(int)320, height=(int)240, framerate=(fraction)30/1' "$app_log" \
  || { cat "$app_log"; fail "the raw camera was not opened at 320x240, 30/s"; }
echo "PASS"
