#!/usr/bin/env bash
# Nobody takes the desktop's notifications: no session bus at all, a bus
# without a notification service, a service that takes every call and never
# answers (a hung desktop shell). Each time the program runs as it does
# without them: a session with the tests' V4L2 camera unplugged twice and
# back (news told from the camera's worker), Stop answered, the recording
# finished with its frames, each line said once on stderr and nothing more,
# EXIT ending it with status 0. With the service that never answers, the camera's later news
# waits for the first notification's answer instead of piling up calls, and
# news told on the UI thread before the window shows (Test.avi a directory)
# holds up neither the window nor its ticks.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/notices.bash"
fake_camera /dev/video50

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"
export FAKE_V4L2_UNPLUG_AFTER=20 FAKE_V4L2_REPLUG_MS=400 FAKE_V4L2_UNPLUGS=2
camera='Fake USB Camera (/dev/video50)'
picture() { import -window "$window" rgb:- | md5sum; }

# A session through two unplugs and returns; $1 names the case.
flaky_session() {
  : >"$app_log"
  rm -f Test.avi
  start_app 20
  keys space # Start
  wait_said "camera \"$camera\" is back" 2 30
  sleep 1
  keys space # Stop
  wait_recording_stopped Test.avi
  keys Tab space # EXIT
  wait_app
  [ "$app_status" = 0 ] || { cat "$app_log"; fail "$1: exit status $app_status"; }
  local said expected="2 orvika: camera \"$camera\" is back
2 orvika: camera \"$camera\" was unplugged"
  said=$(said_lines "$app_log" | sort | uniq -c | sed 's/^ *//')
  [ "$said" = "$expected" ] || { cat "$app_log"; fail "$1: expected each unplug and return said once, and nothing else: $said"; }
  readers Test.avi --finished --min 10 || fail "$1: the recording"
  echo "$1: the session went as without notifications"
}

flaky_session "no session bus"

session_bus
flaky_session "a bus without a notification service"

notification_service silent
flaky_session "a service that never answers"
judge_notices <<'PY'
if not notices or not notices[0]["summary"].endswith("was unplugged"):
    fail("the service was not asked to show the first unplug")
if len(notices) > 2:
    fail(f"{len(notices)} calls to a service that answered none: the news did not wait for the first answer")
print(f"{len(notices)} call(s) to the service that never answers")
PY

# News on the UI thread while the window comes up: the window shows, its
# picture changes from tick to tick, Start and Stop are answered.
unset FAKE_V4L2_UNPLUG_AFTER FAKE_V4L2_REPLUG_MS FAKE_V4L2_UNPLUGS
mkdir -p "$work/directory/Test.avi" && cd "$work/directory"
: >"$app_log"
: >"$notices_log"
start_app 8
keys space # Start
a=$(picture); sleep 0.7; b=$(picture)
[ "$a" != "$b" ] || fail "the window's picture did not change while the notification waited for its answer"
keys space # Stop
sleep 0.3
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
grep -qF "Test.avi: Is a directory; this window will not record" "$app_log" || fail "the refusal was not said"
judge_notices <<'PY'
if [n["summary"] for n in notices] != ["The recording cannot start"]:
    fail("the service was not asked to show the refusal")
PY
echo "PASS"
