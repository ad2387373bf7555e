#!/usr/bin/env bash
# The desktop's notifications of a camera that comes and goes: the tests' V4L2
# camera on a flaky cable, unplugged 5 times in a session and back 0.4 s
# later each time, under a notification service of the tests' own. Each
# unplug and return is also a notification, all in one bubble (each replaces
# the one before, by the id the service gave the first), under the program's
# name, icon and desktop entry, naming the camera and the time; from the
# third return within the minute it says how often the camera was unplugged,
# quietly. The lines on stderr are as they were: each said once.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/notices.bash"
fake_camera /dev/video51

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"
export FAKE_V4L2_UNPLUG_AFTER=20 FAKE_V4L2_REPLUG_MS=400 FAKE_V4L2_UNPLUGS=5
camera='Fake USB Camera (/dev/video51)'

session_bus
notification_service answering
start_app 20
keys space # Start
wait_said "camera \"$camera\" is back" 5 60
sleep 0.5
keys space # Stop
wait_recording_stopped Test.avi
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }

said=$(camera_problems "$app_log" | sort | uniq -c | sed 's/^ *//')
expected="5 orvika: camera \"$camera\" is back
5 orvika: camera \"$camera\" was unplugged"
[ "$said" = "$expected" ] || { cat "$app_log"; fail "expected each unplug and return said once: $said"; }

CAMERA="$camera" judge_notices <<'PY'
import os
camera = os.environ["CAMERA"]
subject = f'Camera "{camera}"'
time = r"\d\d:\d\d:\d\d"
if len(notices) != 10:
    fail(f"{len(notices)} notifications, not one for each of the 5 unplugs and returns")
for n in notices:
    if (n["app_name"], n["app_icon"], n["hints"].get("desktop-entry")) != ("Orvika", "orvika", "orvika"):
        fail("a notification not under the program's name, icon and desktop entry")
    if n["actions"] or n["expire_timeout"] != -1:
        fail("a notification with actions or a time-out of its own")
    if not re.match(time + " \u2014 ", n["body"]):
        fail("a notification without the time it happened in front")
first = notices[0]
if first["replaces_id"] != 0 or first["summary"] != f"{subject} was unplugged":
    fail("the first is not a new bubble saying the camera was unplugged")
if notices[1]["summary"] != f"{subject} is back":
    fail("the second does not say the camera is back")
if any(n["replaces_id"] != first["id"] for n in notices[1:]):
    fail(f"not every later notification replaces the first's bubble ({first['id']}): bubbles stacked")
if [n["hints"].get("category") for n in notices[:2]] != ["device.removed", "device.added"]:
    fail("the categories of an unplug and a return")
# Gone, back, gone, back, gone: sound; from the third return on, quiet.
quiet = [n["hints"].get("suppress-sound", False) for n in notices]
urgency = [n["hints"].get("urgency") for n in notices]
if quiet != [False] * 5 + [True] * 5 or urgency != [1] * 5 + [0] * 5:
    fail(f"quiet {quiet}, urgency {urgency}: not quiet from the third return on")
for n, (count, news) in zip(notices[5:], [(3, "is back"), (4, None), (4, "is back"), (5, None), (5, "is back")]):
    if n["summary"] != f"{subject} keeps coming and going":
        fail("a quiet notification that does not say the camera keeps coming and going")
    if not re.search(f"It was unplugged {count} times since {time}\\.$", n["body"]):
        fail(f"a quiet notification that does not say the camera was unplugged {count} times since when")
    if news == "is back" and "is back" not in n["body"]:
        fail("a return's quiet notification that does not say the camera is back")
last = notices[-1]
print(f"10 notifications in one bubble ({first['id']}); the last: {last['summary']}: {last['body']}")
PY
echo "PASS"
