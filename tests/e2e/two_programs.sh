#!/usr/bin/env bash
# Two programs in one folder: the one that opened Test.avi first records it,
# the second says in one line that the file is being recorded by the first
# (with its pid) and runs its sessions without recording. Whether the second
# ends before the first or after it, and whether it runs a session or is
# only opened and closed, the first one's recording is read whole by every
# reader and its header counts exactly the frames they read.
# Its first frame is judged to be the test camera's: with scripts beside it on
# a loaded machine the camera's first frame came after the first tick (0.3 s).
# ctest: RUN_SERIAL TRUE
source "$(dirname "$0")/lib.bash"

# $1: what the second program does ("exit" or "session"); $2: whether it
# ends "before" or "after" the first.
round() {
  rm -f Test.avi
  app_log="$work/first.log"; : >"$app_log"
  start_app
  local first_pid=$app_pid first_window=$window
  keys space                              # the first program starts recording
  sleep 1.5
  app_log="$work/second.log"; : >"$app_log"
  start_app
  local second_pid=$app_pid second_window=$window
  if [ "$1" = session ]; then
    keys space; sleep 1.5; keys space     # a session of the second, Start then Stop
  fi
  if [ "$2" = before ]; then
    keys Tab space                        # EXIT of the second
    wait_app
    [ "$app_status" = 0 ] || fail "$1/$2: the second program's exit status $app_status"
  fi
  app_pid=$first_pid window=$first_window
  xdotool windowfocus "$window"; sleep 0.3
  sleep 1
  keys space                              # Stop of the first: the recording is closed
  sleep 0.5
  keys Tab space                          # EXIT of the first
  wait_app
  [ "$app_status" = 0 ] || fail "$1/$2: the first program's exit status $app_status"
  if [ "$2" = after ]; then
    app_pid=$second_pid window=$second_window
    xdotool windowfocus "$window"; sleep 0.3
    keys space; sleep 1; keys space       # a session of the second after the first ended
    sleep 0.3
    keys Tab space
    wait_app
    [ "$app_status" = 0 ] || fail "$1/$2: the second program's exit status $app_status"
  fi
  echo -n "$1/$2: the first program's recording: "
  readers Test.avi --finished --test-camera --min 5 || fail "$1/$2: the first program's recording was damaged"
  [ -z "$(said_lines "$work/first.log")" ] || { cat "$work/first.log"; fail "$1/$2: the first program said something"; }
  local said expected="orvika: $(pwd -P)/Test.avi is being recorded by another program (pid $first_pid); this window will not record"
  said=$(said_lines "$work/second.log")
  [ "$said" = "$expected" ] || fail "$1/$2: the second program said <$said>, not <$expected>"
}

round exit before
round session before
round session after
echo "PASS"
