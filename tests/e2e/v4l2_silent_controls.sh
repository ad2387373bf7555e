#!/usr/bin/env bash
# A camera that does not answer for its controls, as a cheap UVC webcam whose
# control requests stall: the tests' V4L2 camera fails each read or write of
# such a control with ETIMEDOUT after a wait, as uvcvideo does after its 5 s
# control timeout. With one such control (brightness, at the kernel's 5 s),
# and with every control so (at 1 s, so that the script ends in time), a
# session goes through the video source dialog: opened, a value changed,
# Cancel, opened again, a value changed, Defaults, closed; then Stop and EXIT.
# Throughout, the window answers within half a second (measured as a window
# manager does, _NET_WM_PING); the camera's picture keeps coming; the
# changes, Cancel and Defaults reach the controls that answer; a control that
# does not answer is greyed (the keys pass it by) and asked no more in that
# dialog; each such control is said once, on stderr and on the desktop, however
# often the dialog opens; EXIT ends the program as ever.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/notices.bash"
source "$e2e_dir/window_ping.bash"
fake_camera /dev/video54

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"
camera='Fake USB Camera (/dev/video54)'

# Opens the video source dialog from the main window; unlike menu_command,
# a dialog late to show is measured by the ping, not failed here.
open_source_dialog() {
  xdotool windowfocus "$window"
  sleep 0.3
  keys alt Return Down Return
  wait_until 60 find_dialog || fail "$1: the video source dialog did not come up within 60 s"
  for _ in $(seq 20); do
    xdotool windowfocus "$dialog" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.3
}

# Whether the camera has timed out at least $1 control requests.
timed_out() { [ "$(fake_says timeouts)" -ge "$1" ] 2>/dev/null; }

# The dialog's picture of the camera moves: the frames keep coming while the
# controls do not answer. $1: when.
picture_moves() {
  local moved="" before="$work/dialog-before.png"
  import -window "$dialog" "$before" 2>/dev/null || fail "$1: no screenshot of the dialog"
  for _ in 1 2 3 4 5; do
    sleep 0.2
    cmp -s "$before" <(import -window "$dialog" png:- 2>/dev/null) || moved=yes
  done
  [ -n "$moved" ] || fail "$1: the dialog's picture of the camera does not move"
}

# One case: $1 its name, $2 the silent control (FAKE_V4L2_CONTROL_TIMEOUT),
# $3 the camera's wait in ms, $4 the label of the first slider that answers
# (none: every one is silent).
silent_session() {
  local name="$1" answering="$4"
  export FAKE_V4L2_CONTROL_TIMEOUT="$2" FAKE_V4L2_CONTROL_TIMEOUT_MS="$3"
  : >"$app_log"
  rm -f Test.avi "$fake_state"
  session_bus
  notification_service answering
  start_app 20
  ping_start
  keys space # Start
  wait_until 10 fake_is streaming 1 || { cat "$app_log"; fail "$name: the camera did not stream after Start"; }

  open_source_dialog "$name"
  wait_until 60 timed_out 1 || fail "$name: the dialog did not ask the camera for its controls"
  sleep 1
  ping_at_most "$name: the session started and the dialog opened" 0.5
  ping_start
  if [ "$answering" = contrast ]; then
    wait_said "does not answer for its Brightness control" 1 20
    sleep 1 # the others, read next, come alive
    # Brightness is greyed: the first Tab passes it by, onto contrast.
    keys Tab Prior Prior # +20
    wait_until 5 fake_is contrast 52 || fail "$name: contrast on the camera is $(fake_says contrast), brightness $(fake_says brightness)"
    [ "$(fake_says brightness)" = 0 ] || fail "$name: the keys reached brightness, which does not answer"
  else
    wait_said "does not answer for its Contrast control" 1 30
    keys Tab Prior Prior # every control greyed: nothing to change
    sleep 1
    [ "$(fake_says contrast)" = 32 ] && [ "$(fake_says brightness)" = 0 ] ||
      fail "$name: a greyed control was changed: contrast $(fake_says contrast), brightness $(fake_says brightness)"
  fi
  # (The screenshots keep the display busy: not measured.)
  ping_at_most "$name: a change in the dialog" 0.5
  picture_moves "$name: with the dialog open"
  ping_start
  keys Escape # Cancel
  wait_until 10 no_dialog || fail "$name: the dialog did not close on Escape"
  [ "$answering" != contrast ] || wait_until 5 fake_is contrast 32 || fail "$name: Cancel left contrast at $(fake_says contrast)"

  open_source_dialog "$name, again"
  sleep 1 # those that answered before are read again first
  if [ "$answering" = contrast ]; then
    keys Tab Prior # +10
    wait_until 5 fake_is contrast 42 || fail "$name, again: contrast on the camera is $(fake_says contrast)"
  fi
  keys alt+d # Defaults
  [ "$answering" != contrast ] || wait_until 5 fake_is contrast 32 || fail "$name: Defaults left contrast at $(fake_says contrast)"
  sleep 0.5
  keys Escape
  wait_until 10 no_dialog || fail "$name, again: the dialog did not close on Escape"

  xdotool windowfocus "$window"
  sleep 0.3
  sleep 2
  keys space # Stop
  wait_recording_stopped Test.avi
  keys Tab space # EXIT
  wait_app
  ping_at_most "$name: Cancel, the dialog again, a change, Defaults, Stop and EXIT" 0.5
  [ "$app_status" = 0 ] || { cat "$app_log"; fail "$name: exit status $app_status"; }

  local said lines
  said=$(camera_problems "$app_log")
  lines=$(echo "$said" | grep -c . || true)
  echo "$name: the program said:"
  echo "$said"
  echo "$said" | grep -qv "does not answer for its" && fail "$name: said more than the controls that do not answer"
  [ -z "$(echo "$said" | sort | uniq -d)" ] || fail "$name: a control said more than once"
  if [ "$answering" = contrast ]; then
    [ "$said" = "orvika: camera \"$camera\" does not answer for its Brightness control (the request timed out)" ] ||
      fail "$name: expected brightness said once"
    # Each dialog asked brightness once, and no more: not for Cancel nor Defaults.
    [ "$(fake_says timeouts)" = 2 ] || fail "$name: the camera was asked $(fake_says timeouts) times for brightness"
  else
    [ "$lines" -ge 5 ] || fail "$name: only $lines controls said"
  fi
  LINES="$lines" CAMERA="$camera" judge_notices <<'PY'
import os
said = int(os.environ["LINES"])
subject = 'Camera "%s"' % os.environ["CAMERA"]
silent = [n for n in notices if n["summary"] == subject + " does not answer"]
if len(silent) != said or len(notices) != said:
    fail(f"{len(notices)} notifications, {len(silent)} saying the camera does not answer, for {said} lines said")
if "greyed" not in silent[0]["body"]:
    fail("the notification does not say the settings are greyed")
print(f"{said} notifications: {silent[0]['summary']}: {silent[0]['body']}")
PY
  # After the dialog, the recording's pictures are the camera's live ones.
  readers Test.avi --finished --min 10 --moving-end 10 || fail "$name: the recording"
  end_bus
  echo "$name: passed"
}

silent_session "brightness silent" brightness 5000 contrast
silent_session "every control silent" all 1000 none
echo "PASS"
