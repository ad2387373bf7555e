#!/usr/bin/env bash
# The video source dialog shows the camera's live picture: a V4L2 camera of
# the tests, whose brightness control brightens its picture. With the dialog
# open, outside a session and during one, the picture moves, and raising the
# brightness slider brightens it there at once; Cancel puts the brightness
# back. The session's recording is as ever.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
fake_camera /dev/video52

app_log="$work/app.log"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"

# The white bar's brightness in the dialog's picture now.
picture_brightness() {
  import -window "$dialog" "$work/dialog.png" 2>/dev/null || fail "no screenshot of the dialog"
  /usr/bin/python3 "$e2e_dir/source_dialog_picture.py" "$work/dialog.png" || { cp "$work/dialog.png" "$start_dir/" 2>/dev/null; fail "$1: the dialog shows no picture"; }
}

brightness_is() { [ "$(fake_says brightness)" = "$1" ]; }

# Whether the dialog shows the camera's picture now (for wait_until).
dialog_shows_picture() {
  import -window "$dialog" "$work/dialog.png" 2>/dev/null &&
    /usr/bin/python3 "$e2e_dir/source_dialog_picture.py" "$work/dialog.png" >/dev/null 2>&1
}

# Whether the dialog's picture is brighter than $1 by more than 30 now (for
# wait_until); its brightness goes to $after.
brighter_than() {
  after=$(picture_brightness "$2")
  [ "$(echo "$after > $1 + 30" | bc)" = 1 ]
}

# Opens the dialog, sees its picture brighten with the slider, cancels.
brightens_live() {
  menu_command 1 # 視訊來源: the camera list has the focus
  find_dialog
  wait_until 10 dialog_shows_picture || picture_brightness "$1" >/dev/null # fails, saying why
  local before
  before=$(picture_brightness "$1")
  local moved=""
  for _ in 1 2 3; do
    sleep 0.2
    cmp -s "$work/dialog.png" <(import -window "$dialog" png:- 2>/dev/null) || moved=yes
  done
  [ -n "$moved" ] || fail "$1: the picture does not move"
  keys Tab Prior Prior Prior Prior Prior Prior # Brightness +60
  wait_until 5 brightness_is 60 || fail "$1: brightness on the camera is $(fake_says brightness)"
  after=""
  wait_until 5 brighter_than "$before" "$1" || fail "$1: the picture did not brighten within 5 s ($before, then $after)"
  echo "$1: the white bar in the dialog's picture went from $before to $after"
  keys Escape # Cancel: the brightness goes back
  wait_until 5 no_dialog || fail "$1: the dialog did not close"
  [ "$(fake_says brightness)" = 0 ] || fail "$1: Cancel left brightness at $(fake_says brightness)"
}

start_app 20
brightens_live "outside a session"
[ "$(fake_says streaming)" = 0 ] || fail "the camera still streams after the dialog closed outside a session"
xdotool windowfocus "$window"
sleep 0.3
keys space # Start
wait_until 10 fake_is streaming 1 || { cat "$app_log"; fail "the camera did not stream after Start"; }
brightens_live "during a session"
xdotool windowfocus "$window"
sleep 2
keys space # Stop
wait_recording_stopped Test.avi
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
problems=$(camera_problems "$app_log")
[ -z "$problems" ] || fail "the program said: $problems"
readers Test.avi --finished --min 8 || fail "the recording"
echo "PASS"
