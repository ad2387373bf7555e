#!/usr/bin/env bash
# A V4L2 camera (the fake USB camera of fake_camera.bash) unplugged in the
# middle of a session and plugged back 1.5 s later at the same device path.
# The program says each once, goes on with the last picture meanwhile, opens
# the camera again by itself and records its moving picture again; the
# recording is read whole.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
fake_camera /dev/video57

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"
export FAKE_V4L2_UNPLUG_AFTER=45 FAKE_V4L2_REPLUG_MS=1500 # 1.5 s into the session

start_app 20
keys space # Start
wait_said 'was unplugged' 1 20
wait_said 'is back' 1 20
sleep 2.5  # the camera's moving picture again
keys space # Stop
wait_recording_stopped Test.avi
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }

said=$(camera_problems "$app_log")
expected='orvika: camera "Fake USB Camera (/dev/video57)" was unplugged
orvika: camera "Fake USB Camera (/dev/video57)" is back'
[ "$said" = "$expected" ] || { cat "$app_log"; fail "expected the two lines, once each"; }
[ "$(fake_says unplugs)" = 1 ] && [ "$(fake_says present)" = 1 ] || fail "the camera was not unplugged and back"
[ "$(fake_says streaming)" = 0 ] || fail "the camera still streams after the program ended"
readers Test.avi --finished --min 15 --came-back 3 || fail "the recording"
fake_pictures_upright || fail "the pictures"
echo "PASS"
