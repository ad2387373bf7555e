#!/usr/bin/env bash
# The program on Wayland (QT_QPA_PLATFORM=wayland, no X11 display given to
# it), under a weston of the script's own.
#
# First the window on the script's X11 display, as the reference: its menu
# and captions drawn. Then under a headless weston: the window shows its menu
# and captions exactly as on X11 (weston's screenshot compared there), Qt says
# nothing about its platform, and SIGTERM ends the program with status 0,
# leaving the Test.avi that the X11 run left (no session, so no frame). The
# headless weston has no input devices, so a whole
# session runs under weston's X11 backend instead, a window on the script's
# Xvfb whose key presses (xdotool) weston passes to the focused Wayland client:
# Start, grey, then SIGTERM mid-session: status 0 and Test.avi finished, its
# frames judged by the readers.
# The session's frames are counted against its length, which a loaded machine
# stretches (46 frames against at most 30 with scripts beside it).
# ctest: RUN_SERIAL TRUE
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/weston.bash"

picture() { /usr/bin/python3 "$e2e_dir/window_picture.py" "$@"; }
# Takes screenshots until one is as `picture same` is asked ($@ after the
# reference and the shot), for at most 10 s; shows the last comparison when
# none was.
shot_shows() {
  local t0=$SECONDS
  until weston_shot "$shot" && picture same "$reference" "$shot" "$@" >/dev/null; do
    if [ $((SECONDS - t0)) -ge 10 ]; then
      [ ! -f "$shot" ] || picture same "$reference" "$shot" "$@" || true
      return 1
    fi
    sleep 0.3
  done
}
pictures="$(mktemp -d)"
reference="$pictures/x11.png"
shot="$pictures/wayland.png"
app_log="$pictures/stderr"
at_exit() { stop_weston; rm -rf "$pictures"; }

# Skips at once where weston cannot start.
start_weston headless

start_app 10
import -window "$window" "$reference"
picture captions "$reference" || fail "the window on X11 lacks its menu or a caption"
kill -s TERM "$app_pid"
wait_app
[ "$app_status" = 0 ] || fail "X11, SIGTERM: status $app_status"
mv Test.avi "$pictures/x11.avi"

# Starts the program on the current weston and waits (at most $1 seconds)
# until a screenshot shows its window as the reference does.
start_wayland_app() {
  local limit="$1" t0=$SECONDS
  : >"$app_log"
  env -u DISPLAY "${weston_env[@]}" "$orvika" 2> >(tee "$app_log" >&2) &
  app_pid=$!
  until weston_shot "$shot" && picture same "$reference" "$shot" >/dev/null; do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait_app
      fail "the program ended (status $app_status) before its window showed on Wayland"
    fi
    [ $((SECONDS - t0)) -lt "$limit" ] || { picture same "$reference" "$shot" || true; fail "no window on Wayland within $limit s"; }
    sleep 0.5
  done
  picture same "$reference" "$shot"
  echo "window shown on Wayland after $((SECONDS - t0)) s"
}

start_wayland_app 30
[ -f Test.avi ] || fail "Test.avi was not created at start"
kill -s TERM "$app_pid"
wait_app
[ "$app_status" = 0 ] || fail "Wayland, SIGTERM: status $app_status"
# Qt names its platform's messages qt.qpa.*; a plugin that does not load, or
# one that falls back, says so with the words below.
if grep -Ei 'qt\.qpa|platform plugin|wayland|xcb' "$app_log"; then
  fail "Qt warned about its platform"
fi
cmp Test.avi "$pictures/x11.avi" || fail "Test.avi after SIGTERM differs from the X11 run's"
stop_weston
rm -f Test.avi

start_weston x11
# weston logs the X11 window it opened ("x11 output 1024x768, window id N").
compositor=$(sed -n 's/.*x11 output .*window id \([0-9][0-9]*\).*/\1/p' "$weston_log")
compositor=${compositor%%$'\n'*}
[ -n "$compositor" ] || fail "weston's log names no X11 window"
start_wayland_app 30
# The keyboard goes to the X11 window under the pointer (no window manager),
# and weston gives it to its active client, the program's window.
xdotool mousemove --window "$compositor" 900 700
sleep 0.5
keys space                     # Start: the caption becomes 關閉
shot_shows --differ 啟動 || fail "Start by a key press on Wayland"
sleep 1.6                      # the session records in colour
keys Tab Tab space             # clear "Color": the caption becomes Gray_Level
shot_shows --differ 啟動 --differ Color || fail "grey by a key press on Wayland"
sleep 1.6                      # and in grey
kill -s TERM "$app_pid"
wait_app
[ "$app_status" = 0 ] || fail "Wayland, SIGTERM during a session: status $app_status"
readers Test.avi --finished --test-camera --grey-after --min 6 --max 30 || fail "the recording on Wayland"
echo "PASS"
