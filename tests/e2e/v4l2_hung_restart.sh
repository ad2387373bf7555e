#!/usr/bin/env bash
# A wedged USB camera whose STREAMOFF hangs for 15 s: Start, Stop, and Start
# again at once, the second start queued behind the stop the camera hangs in.
# The window answers throughout (every _NET_WM_PING within half a second).
# Within 10 s of the Stop the program says, on stderr and on the desktop,
# that the camera does not answer and what it was doing; when the hang ends
# the camera streams again by itself, for the start that waited, and is said
# to answer again, in the same bubble. Stop and EXIT then go as usual.
# (The window's answers are measured up to EXIT: a program that ends answers
# no more, with or without a camera.)
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/wedged_camera.bash"
source "$e2e_dir/window_ping.bash"
source "$e2e_dir/notices.bash"
fake_camera /dev/video61

export FAKE_V4L2_MODES="YUYV:320x240@30" FAKE_V4L2_HANG=streamoff FAKE_V4L2_HANG_MS=15000
app_log="$work/app.log"
camera='Fake USB Camera (/dev/video61)'

session_bus
notification_service answering
start_app 20
ping_start
keys space # Start
wait_until 10 fake_is streaming 1 || { cat "$app_log"; fail "the camera never streamed"; }
sleep 1.5
touch "$FAKE_V4L2_HANG_FILE"
stopped=$(date +%s.%N)
keys space space # Stop, and Start again at once
wait_until 5 fake_is hanging streamoff || fail "STREAMOFF never hung"
rm -f "$FAKE_V4L2_HANG_FILE" # this hang only
wait_said "camera \"$camera\" does not answer: stopping its stream" 1 12
said_after=$(since "$stopped")
echo "the camera's silence said $said_after s after the Stop"
[ "$(echo "$said_after <= 10" | bc)" = 1 ] || fail "said only $said_after s after the Stop"
[ "$(fake_says hanging)" = streamoff ] || fail "said after the hang was over"
frames_in_hang=$(fake_says frames)
wait_until 20 fake_is hanging none || fail "STREAMOFF never ended"
wait_said "camera \"$camera\" answers again" 1 5
wait_until 10 fake_is streaming 1 || { cat "$app_log"; fail "the start that waited never played the camera"; }
sleep 2
keys space # Stop
wait_until 10 fake_is streaming 0 || fail "the camera still streams after Stop"
# (the state file counts the frames anew at each change of the camera's state)
frames_after=$(fake_says frames)
[ "$frames_after" -gt $((frames_in_hang + 20)) ] || fail "no picture after the hang: $frames_in_hang frames sent before it, $frames_after in all"
wait_recording_stopped Test.avi
ping_at_most "through Start, a Stop the camera hung in, a Start behind it, and Stop" 0.5
exit_and_time "after the hang"
readers Test.avi --finished --min 3 || fail "the recording"

said=$(camera_problems "$app_log" | sed -E -e 's/in [0-9]+ seconds/in N seconds/' -e 's/\([^)]*\)$/(…)/')
expected="orvika: camera \"$camera\" does not answer: stopping its stream has not ended in N seconds; its picture comes when it answers
orvika: camera \"$camera\" answers again (…)"
[ "$said" = "$expected" ] || { cat "$app_log"; fail "expected the silence and the answer said once each: $said"; }
CAMERA="$camera" judge_notices <<'PY'
import os
subject = f'Camera "{os.environ["CAMERA"]}"'
if [n["summary"] for n in notices] != [f"{subject} does not answer", f"{subject} answers again"]:
    fail("not one notification that the camera does not answer, then one that it answers again")
if notices[1]["replaces_id"] != notices[0]["id"]:
    fail("the answer did not replace the bubble of the silence")
print(f"bubble {notices[0]['id']}: {notices[0]['body']} / {notices[1]['body']}")
PY
echo "PASS"
