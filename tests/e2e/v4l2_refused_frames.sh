#!/usr/bin/env bash
# A camera whose every frame is refused for not matching its mode: the tests'
# V4L2 camera, MJPEG only, with a header that lies about every frame's size
# (65000x65000 where the mode is 1280x720). Its frames keep coming, so it is
# not said as a camera that sends nothing; a couple of seconds into the
# session the program says, once, that it sends only frames that do not
# match its mode, on stderr and on the desktop, and nothing else. Stop and
# EXIT as ever. (Every 15th frame lying, as v4l2_camera.sh has it, is dropped
# unsaid.)
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/notices.bash"
fake_camera /dev/video55

app_log="$work/app.log"
export FAKE_V4L2_MODES="MJPG:1280x720@30"
export FAKE_V4L2_OVERSIZED=1
camera='Fake USB Camera (/dev/video55)'

session_bus
notification_service answering
start_app 20
keys space # Start
wait_until 10 fake_is streaming 1 || { cat "$app_log"; fail "the camera is not streaming"; }
wait_said "camera \"$camera\" sends only frames that do not match its mode" 1 10
sleep 6 # longer than a stall: neither said again, nor said as a silent camera
keys space # Stop
wait_recording_stopped Test.avi
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
[ "$(fake_says oversized)" -ge 100 ] || fail "the camera sent $(fake_says oversized) lying frames"

said=$(camera_problems "$app_log")
echo "the program said: $said"
[ "$(echo "$said" | wc -l)" = 1 ] && echo "$said" | grep -q "^orvika: camera \"$camera\" sends only frames that do not match its mode (image/jpeg.*1280.*720.*): none can be shown, so the picture stands still$" ||
  fail "expected the refused frames said once, and nothing else"
CAMERA="$camera" judge_notices <<'PY'
import os
subject = 'Camera "%s"' % os.environ["CAMERA"]
if [n["summary"] for n in notices] != [subject + " sends unusable pictures"]:
    fail("not one notification saying the camera sends unusable pictures")
print("notification:", notices[0]["summary"], "-", notices[0]["body"])
PY
echo "PASS"
