# The harness of the scripts that run the real program: a display of its own
# (Xvfb), the test camera, real key presses, and the recording judged by
# avi_readers.py. A script sources it with the program as its first argument
# (`source lib.bash` passes the script's own); the script then runs in an
# empty folder of its own, which goes when it ends. Works with the sanitized
# test build and the release build alike.
set -euo pipefail

e2e_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$e2e_dir/display.bash"
orvika="$(realpath "$1")"
own_display "$@"

export ORVIKA_CAMERA=test
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$e2e_dir/../lsan.supp"
start_dir="$PWD"
work="$(mktemp -d)"
cd "$work"

app_pid=""
window=""
app_status=""

# The program does not outlive the script, and neither does its folder.
# A script that needs more done at its end (unmount a disk) puts it in
# at_exit, which runs once the program is gone.
at_exit() { :; }
end_of_script() {
  if [ -n "$app_pid" ]; then
    kill -9 "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  at_exit || true
  cd /
  rm -rf "$work"
}
trap end_of_script EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The program runs as "${app_as[@]}" "$orvika" (app_as: a command that
# execs it, such as setpriv for another user; empty for none). launch_app
# starts it in the background with its stderr going (also) to the file $1; a
# script that needs the program's stderr elsewhere redefines it.
app_as=()
launch_app() {
  "${app_as[@]}" "$orvika" 2> >(tee "$1" ${app_log:+"$app_log"} >&2) &
}

# Starts the program in the current folder and waits (at most `limit`
# seconds) for its window, which gets the keyboard focus (Start is the
# focused control). Only the program's own window counts, so two programs
# may run side by side. A program that ends before its window shows fails
# the script, with what it printed. With app_log set, everything the program
# prints is also kept in that file.
start_app() {
  local limit="${1:-10}" log t0 t
  log="$(mktemp)"
  launch_app "$log"
  app_pid=$!
  t0=$(date +%s.%N)
  window=""
  while [ -z "$window" ]; do
    window=$(xdotool search --all --pid "$app_pid" --name "Orvika By Tollan" 2>/dev/null | head -n1 || true)
    t=$(echo "$(date +%s.%N) - $t0" | bc)
    if [ -z "$window" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      app_status=0
      wait "$app_pid" || app_status=$?
      app_pid=""
      echo "the program printed:" >&2
      cat "$log" >&2
      fail "the program ended before its window showed (status $app_status)"
    fi
    if [ -z "$window" ] && [ "$(echo "$t > $limit" | bc)" = 1 ]; then
      fail "no window within $limit s"
    fi
    [ -n "$window" ] || sleep 0.05
  done
  rm -f "$log"
  echo "window $window found after ${t} s"
  for _ in $(seq 20); do
    xdotool windowfocus "$window" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.5
}

keys() {
  xdotool key --delay 100 "$@"
}

# Opens a command of the 設定 menu: $1 entries down (0: 視訊格式, 1: 視訊來源),
# and gives its dialog a second to come up.
menu_command() {
  xdotool windowfocus "$window"
  sleep 0.3
  keys alt Return
  for _ in $(seq "$1"); do keys Down; done
  keys Return
  sleep 1
}

# Waits, up to 10 s, until the program's log ($app_log) holds $1 at least $2
# times; fails showing the log if it does not.
wait_said() {
  for _ in $(seq 100); do
    [ "$(grep -c -- "$1" "$app_log" || true)" -ge "$2" ] && return 0
    sleep 0.1
  done
  cat "$app_log"
  fail "the program did not say: $1"
}

# Asks the window to close as a window manager's close box does.
close_box() {
  /usr/bin/python3 "$e2e_dir/close_window.py" "$window" || fail "could not ask the window to close"
}

# Waits at most 10 s for the program to end; its exit status goes to
# $app_status, "hung" when it did not end (it is then killed).
wait_app() {
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "the program did not end within 10 s; killed" >&2
    kill -9 "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_status=hung
  else
    app_status=0
    wait "$app_pid" || app_status=$?
  fi
  app_pid=""
}

# The lines the program said into the log $1, without the leak checker's
# summary of the leaks it was told to ignore (the test build's, at exit).
said_lines() {
  grep -v -e '^-*$' -e '^Suppressions used:' -e '^ *count  *bytes template$' -e '^ *[0-9][0-9]*  *[0-9][0-9]* [^ ]*$' \
    "$1" || true
}

# What the AVI readers find in a recording, judged: see avi_readers.py.
readers() {
  /usr/bin/python3 "$e2e_dir/avi_readers.py" "$@"
}

# Seeds the random moments of a script from ORVIKA_SEED (or anew) and says
# what is run with which seed, so that a failing run can be replayed.
seed_moments() {
  local seed=${ORVIKA_SEED:-$$}
  RANDOM=$seed
  echo "$* (ORVIKA_SEED=$seed)"
}

# A random duration in seconds between $1 and $2 (tenths).
random_seconds() {
  local lo=$(( ${1%.*} * 10 + ${1#*.} )) hi=$(( ${2%.*} * 10 + ${2#*.} ))
  local t=$(( lo + RANDOM % (hi - lo + 1) ))
  echo "$(( t / 10 )).$(( t % 10 ))"
}

# A recording session into a fresh Test.avi, interrupted after a random time
# between $1 and $2 seconds, which goes to $delay.
session_for_a_while() {
  rm -f Test.avi
  start_app
  keys space                       # Start
  delay=$(random_seconds "$1" "$2")
  sleep "$delay"
}
