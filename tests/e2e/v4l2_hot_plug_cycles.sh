#!/usr/bin/env bash
# A V4L2 camera on a flaky cable: unplugged every 20 frames and back 0.4 s
# later, 40 times in one session (the tests' camera answers REQBUFS as
# videobuf2 does, with orphaned buffers). Each unplug and return is said
# once, and after the last return the program holds as many descriptors and
# threads as after the first: nothing of a dead camera or of an attempt to
# open it again stays; its resident memory keeps level over the last 37
# returns, as a whole and per return, and no mapping of a dead camera's
# buffers stays. The recording is
# read whole.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/resources.bash"
fake_camera /dev/video56

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"
export FAKE_V4L2_UNPLUG_AFTER=20 FAKE_V4L2_REPLUG_MS=400 FAKE_V4L2_UNPLUGS=40
back='orvika: camera "Fake USB Camera (/dev/video56)" is back'

small_quarantine
start_app 20
keys space # Start
wait_said "$back" 1 30
after_first=$(held)
wait_said "$back" 3 30
watch_memory memfd:fake-v4l2 fake_says unplugs # from the third return on
wait_said "$back" 40 300
after_last=$(held)
echo "after the first return: $after_first; after the last: $after_last"
memory_kept
keys space # Stop
sleep 0.5
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }

said=$(camera_problems "$app_log" | sort | uniq -c | sed 's/^ *//')
expected='40 orvika: camera "Fake USB Camera (/dev/video56)" is back
40 orvika: camera "Fake USB Camera (/dev/video56)" was unplugged'
[ "$said" = "$expected" ] || { cat "$app_log"; fail "expected each unplug and return said once: $said"; }
[ "$after_last" = "$after_first" ] || fail "the program holds more after 40 returns: $after_first, then $after_last"
[ "$(fake_says unplugs)" = 40 ] || fail "the camera was unplugged $(fake_says unplugs) times"
readers Test.avi --finished --min 30 || fail "the recording"
echo "PASS"
