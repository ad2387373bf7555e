#!/usr/bin/env bash
# Escape during a session. Escape that cancels the video format dialog,
# cancels the video source dialog, closes the 設定 menu and leaves the menu
# bar is theirs: the capture goes on, and the recording's last frames still
# show the camera's moving picture. Escape in the main window is the capture
# service's abort key: the capture ends, the program says so once, and the
# session goes on with the last picture until it is stopped.
# The picture is judged to move from tick to tick: with three scripts beside
# it on two cores that other builds kept busy, a tick found no new frame.
# ctest: PROCESSORS 2
source "$(dirname "$0")/lib.bash"

# A picture that changes from frame to frame: a ball moving over the frame.
export ORVIKA_CAMERA='videotestsrc pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1'
export QT_LOGGING_RULES="orvika.capture.info=true"
app_log="$work/app.log"
aborted="orvika: capture ended by the abort key (Esc); the picture holds still until capture is started again"

visible_windows() { xdotool search --all --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
windows_back_to() { [ "$(visible_windows)" = "$1" ]; }

# The last $1 frames of Test.avi each differ from the one before, outside
# the stamp (which changes at every frame anyway).
last_frames_move() {
  /usr/bin/python3 - "$1" <<'PY'
import os, sys
sys.path.insert(0, os.environ["E2E_DIR"])
import avi_readers as r
frames = r.ffmpeg_frames("Test.avi", keep=True) or []
pictures = [r.outside_stamp(f) for f in frames]
n = int(sys.argv[1])
changes = [a != b for a, b in zip(pictures[-n - 1:], pictures[-n:])]
print(f"{len(frames)} frames; the last {n} changed: {changes}")
sys.exit(0 if len(frames) > n and all(changes) else 1)
PY
}
export E2E_DIR="$e2e_dir"

# Whether Test.avi holds at least $1 whole frames: the session records (for
# wait_until).
recording_has() {
  [ "$(/usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from avi_readers import walk; print(walk("Test.avi")[0])' \
    "$e2e_dir" 2>/dev/null || echo 0)" -ge "$1" ]
}

start_app 20
keys space # Start
wait_until 10 recording_has 2 || fail "the session did not record after Start"

menu_command 0 # 視訊格式 (waits for its dialog)
keys Escape
wait_until 10 no_dialog || fail "Escape did not cancel the video format dialog"

menu_command 1 # 視訊來源
keys Escape
wait_until 10 no_dialog || fail "Escape did not cancel the video source dialog"

xdotool windowfocus "$window"
sleep 0.3
before=$(visible_windows)
keys alt Return # opens 設定
wait_until 10 more_windows_than "$before" || fail "the menu did not open"
keys Escape     # closes it; the menu bar keeps the keyboard
wait_until 10 windows_back_to "$before" || fail "Escape did not close the menu"
keys Escape     # leaves the menu bar
sleep 2.5       # the session records, the picture moving

grep -qF "$aborted" "$app_log" && fail "an Escape that a dialog or the menu took ended the capture"
close_box
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status"
readers Test.avi --finished --min 10 || fail "the recording"
last_frames_move 5 || fail "the picture stopped moving after the Escapes the dialogs and the menu took"

# Escape in the main window ends the capture, said once; the session goes on
# with the last picture.
rm -f Test.avi "$app_log"
start_app 20
keys space # Start
wait_until 10 recording_has 3 || fail "the session did not record after Start"
keys Escape
wait_said "$aborted" 1
sleep 2.5
[ "$(grep -cF "$aborted" "$app_log")" = 1 ] || fail "the abort was said $(grep -cF "$aborted" "$app_log") times"
close_box
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status"
readers Test.avi --finished --still-end 6 || fail "the recording after the abort key"
[ "$(grep -cF "$aborted" "$app_log")" = 1 ] || fail "the abort was said more than once"
echo "PASS"
