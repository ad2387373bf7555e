#!/usr/bin/env bash
# The real program on a V4L2 camera that fails (the fake USB camera of
# fake_camera.bash): busy when opened, busy when its format is set (what a
# camera another program streams from answers), permission denied, and
# unplugged in the middle of a session. Each is said in one line naming the
# camera, and the program goes on: a session without pictures, or with the
# last picture, recorded whole, and a clean exit.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
fake_camera /dev/video58

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"

run_session() { # $1: the case; $2: seconds of session
  : >"$app_log"
  rm -f Test.avi
  start_app 20
  keys space # Start
  sleep "$2"
  keys space # Stop
  sleep 0.5
  keys Tab space # EXIT
  wait_app
  [ "$app_status" = 0 ] || { cat "$app_log"; fail "$1: exit status $app_status"; }
}

# A camera that could be opened at start-up is named by its own name and its
# path; one that could not, by its path.
said_once() { # $1: the case; $2: the camera's name; $3: what the line says after it
  local said
  said=$(camera_problems "$app_log")
  if [ "$(echo "$said" | wc -l)" != 1 ] || [[ "$said" != "orvika: camera \"$2\" $3"* ]]; then
    cat "$app_log"
    fail "$1: expected one line: orvika: camera \"$2\" $3 …"
  fi
}

while IFS='|' read -r fault name words; do
  FAKE_V4L2_FAULT="$fault" run_session "$fault" 2
  said_once "$fault" "$name" "$words"
done <<'CASES'
busy-open|/dev/video58|is busy: another program has it open
busy-format|Fake USB Camera (/dev/video58)|is busy: another program has it open
denied|/dev/video58|cannot be opened: permission denied
CASES

# Unplugged after 15 frames (half a second) into a session of 3 s: said as
# unplugged, once; the session goes on with the last picture.
FAKE_V4L2_UNPLUG_AFTER=15 run_session unplugged 3
said_once unplugged "Fake USB Camera (/dev/video58)" "was unplugged"
[ "$(fake_says present)" = 0 ] && [ "$(fake_says unplugs)" = 1 ] || fail "the camera was not unplugged"
readers Test.avi --finished --min 8 --max 14 --still-end 5 || fail "unplugged: the recording"
echo "PASS"
