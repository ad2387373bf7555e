#!/usr/bin/env bash
# A V4L2 camera unplugged at moments other than while it streams for a
# session: while the program is idle, while the video source dialog is open
# outside a session, and right as the program opens it (for the dialog's
# controls). Each time the program says the camera was unplugged, once, and
# its return, and lets go of the dead camera in time for it to come back at
# its own number (a descriptor held on it keeps the number taken, and the
# camera, chosen by its path here, would come back at another, never to be
# found); a session started afterwards has the camera's live picture, and
# the program ends cleanly. With the dialog open, its controls work on the
# camera back.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
fake_camera /dev/video50

app_log="$work/app.log"
unplug="$work/unplug"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30" FAKE_V4L2_UNPLUG_FILE="$unplug" FAKE_V4L2_REPLUG_MS=1500
# The capture log says when the dialog's controls have the camera again.
export QT_LOGGING_RULES="orvika.capture.info=true"
camera='orvika: camera "Fake USB Camera (/dev/video50)"'
brightness_is() { [ "$(fake_says brightness)" = "$1" ]; }

# The unplug file is taken away by the camera when it unplugs.
unplugged_now() { # $1: the moment
  wait_until 10 test ! -e "$unplug" || fail "$1: the camera was not unplugged"
}

# The camera said gone and back with the dialog open, its controls taken up
# again, the dialog focused.
back_in_dialog() { # $1: the moment
  unplugged_now "$1"
  wait_said "$camera was unplugged" 1 20
  wait_said "$camera is back" 1 20
  find_dialog || fail "$1: the dialog closed before the camera was back"
  wait_said "/dev/video50 opened again for its controls" 1 10
  xdotool windowfocus "$dialog" 2>/dev/null || true
}

# After the return: the camera at its own number, a session of 3 s with its
# live picture, and the end.
session_after() { # $1: the moment
  [ "$(fake_says path)" = /dev/video50 ] || fail "$1: the camera came back at $(fake_says path)"
  xdotool windowfocus "$window"
  sleep 0.3
  keys space # Start
  sleep 3
  keys space # Stop
  sleep 0.5
  keys Tab space # EXIT
  wait_app
  [ "$app_status" = 0 ] || { cat "$app_log"; fail "$1: exit status $app_status"; }
  said=$(camera_problems "$app_log" | sed -E 's/^(orvika: camera "[^"]*" [^(]*) \(.*/\1/')
  expected="$camera was unplugged
$camera is back"
  [ "$said" = "$expected" ] || { cat "$app_log"; fail "$1: expected unplugged and back, once each: $said"; }
  readers Test.avi --finished --min 5 --moving-end 5 || fail "$1: the recording"
}

# Each row: the moment, and whether the camera is unplugged at the next open
# of it instead of at once.
for row in "idle|" "dialog|" "open|at-open"; do
  moment=${row%%|*} at=${row#*|}
  echo "== $moment"
  rm -f Test.avi "$app_log" "$fake_state" "$unplug"
  if [ -n "$at" ]; then export FAKE_V4L2_UNPLUG_AT=open; else unset FAKE_V4L2_UNPLUG_AT; fi
  start_app 20
  case "$moment" in
  idle)
    sleep 1
    touch "$unplug"
    unplugged_now "$moment"
    wait_said "$camera was unplugged" 1 20
    wait_said "$camera is back" 1 20
    ;;
  dialog)
    menu_command 1 # 視訊來源, open until Escape
    sleep 1
    touch "$unplug"
    back_in_dialog "$moment"
    keys Tab Prior Prior Prior # Brightness +30, on the camera back (at its default, 0)
    wait_until 5 brightness_is 30 || fail "$moment: the dialog's brightness did not reach the camera back: $(fake_says brightness)"
    keys Escape # Cancel: the brightness goes back
    wait_until 10 no_dialog || fail "$moment: the dialog did not close"
    wait_until 5 brightness_is 0 || fail "$moment: Cancel left brightness at $(fake_says brightness)"
    ;;
  open)
    sleep 1
    touch "$unplug"
    menu_command 1 # 視訊來源: its controls open the camera, which goes then
    back_in_dialog "$moment"
    keys Escape # Cancel
    wait_until 10 no_dialog || fail "$moment: the dialog did not close"
    ;;
  esac
  session_after "$moment"
  echo "$moment: back at $(fake_says path) after $(fake_says unplugs) unplug(s)"
done
echo "PASS"
