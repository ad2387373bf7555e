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
# A runtime folder of the script's own, removed at the end, whatever the
# caller's: scripts run side by side, and what a program finds there (a
# PipeWire socket, Qt's and GLib's files) is each one's own.
own_runtime="$(mktemp -d)"
chmod 700 "$own_runtime"
export XDG_RUNTIME_DIR="$own_runtime"

export ORVIKA_CAMERA=test
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$e2e_dir/../lsan.supp"
# GLib 2.74 hands out GStreamer's messages, caps, buffers and events from
# slabs of its own that stay reachable: a leaked one is never reported unless
# each comes from malloc.
export G_SLICE=always-malloc
# A program built with ThreadSanitizer stops at its first race (status 66);
# the uninstrumented libraries' own calls into the C library are not taken
# for memory accesses (see tests/tsan.supp). Options the caller gives come
# after these, and win.
export TSAN_OPTIONS="suppressions=$e2e_dir/../tsan.supp:halt_on_error=1:exitcode=66:report_signal_unsafe=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
start_dir="$PWD"
work="$(mktemp -d)"
marks="$(mktemp -d)" # the harness's own files, outside the folder the program writes in
# The program's desktop notifications go to no one's desktop: a script that
# wants them starts a session bus of its own (notices.bash, pipewire.bash).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$marks/no-session-bus"
cd "$work"

app_pid=""
window=""
app_status=""
started_pids=()       # every program start_app started, one that a script no longer tracks too
declare -A drained_of # a program's pid: the file its log's tee leaves when through

# The programs do not outlive the script, and neither do its folders. A
# script that needs more done at its end (unmount a disk, end a helper) puts
# it in at_exit, which runs once the programs are gone.
at_exit() { :; }
end_of_script() {
  local pid undrained=""
  for pid in "${started_pids[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # its log's tee writes into the folder until it is through; one that is
    # not may hold back a sanitizer's report
    [ -z "${drained_of[$pid]:-}" ] || wait_until 5 test -e "${drained_of[$pid]}" || undrained+=" $pid"
  done
  at_exit || true
  # A sanitizer's report from any program the script ran fails the script,
  # whatever the script made of the program's end.
  local reported
  reported=$(cat "$marks"/said.* 2>/dev/null | grep -E -e '^(SUMMARY|FATAL): [A-Za-z]*Sanitizer' -e '^WARNING: ThreadSanitizer' || true)
  cd /
  rm -rf "$work" "$marks"
  [ -z "$own_runtime" ] || rm -rf "$own_runtime"
  if [ -n "$reported" ]; then
    echo "FAIL: the program's sanitizer reported (the report is in its output above):" >&2
    echo "$reported" >&2
    exit 1
  fi
  if [ -n "$undrained" ]; then
    echo "FAIL: the output of the program (pid$undrained) was not through within 5 s of its end: a report in it may be lost" >&2
    exit 1
  fi
}
trap end_of_script EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A script that cannot run here for want of something (a package, a right)
# says what and ends as skipped (77), which ctest counts apart from a pass.
# The test command (scripts/test.sh) sets ORVIKA_TESTS_STRICT=1, where
# everything the tests need is installed (scripts/setup.sh) and the tests run
# as root: there a skip fails, saying what was missing, so that a machine
# where something does not start is never green by skipping.
skip() {
  if [ "${ORVIKA_TESTS_STRICT:-}" = 1 ]; then
    echo "FAIL: could not run (ORVIKA_TESTS_STRICT=1, where a skip fails): $*" >&2
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# The program runs as "${app_as[@]}" "$orvika" (app_as: a command that
# execs it, such as setpriv for another user; empty for none). launch_app
# starts it in the background with its stderr going (also) to the file $1,
# and to a file of the harness's own that the script's end looks through for
# sanitizer reports; a script that needs the program's stderr elsewhere
# redefines it.
app_as=()
launch_app() {
  log_drained="$marks/drained.$RANDOM$RANDOM"
  "${app_as[@]}" "$orvika" 2> >(tee "$1" ${app_log:+"$app_log"} "$marks/said.$RANDOM$RANDOM" >&2; : >"$log_drained") &
}

# The program's stderr reaches the log through a tee that may still be
# writing when the program has ended: launch_app marks the tee's end with the
# file $log_drained, which wait_app waits for.
log_drained=""

# Starts the program in the current folder and waits (at most `limit`
# seconds) for its window, which gets the keyboard focus (Start is the
# focused control). Only the program's own window counts, so two programs
# may run side by side. A program that ends before its window shows fails
# the script, with what it printed. With app_log set, everything the program
# prints is also kept in that file.
start_app() {
  local limit="${1:-10}" log t0 t
  log="$(mktemp)"
  log_drained=""
  launch_app "$log"
  app_pid=$!
  started_pids+=("$app_pid")
  drained_of[$app_pid]="$log_drained"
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
# and waits (at most 10 s) until its dialog is the program's focused window,
# so that the keys sent next go to the dialog.
menu_command() {
  xdotool windowfocus "$window"
  sleep 0.3
  keys alt Return
  for _ in $(seq "$1"); do keys Down; done
  keys Return
  local dialog=""
  wait_until 10 find_dialog || fail "no dialog came up for the menu's entry $1"
  for _ in $(seq 20); do
    xdotool windowfocus "$dialog" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.3
}

# The program's dialog window (視訊格式 and 視訊來源 open "Video Format" and
# "Video Source"), in $dialog once it shows.
find_dialog() {
  dialog=$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Video (Format|Source)$' 2>/dev/null | head -n1 || true)
  [ -n "$dialog" ]
}
no_dialog() { ! find_dialog; }

# Runs "$@" every 0.1 s until it succeeds, for at most $1 seconds; fails
# (status 1) when it never did.
wait_until() {
  local limit="$1" t0=$SECONDS
  shift
  until "$@"; do
    [ $((SECONDS - t0)) -lt "$limit" ] || return 1
    sleep 0.1
  done
}

# Waits (at most 10 s) until the recording $1 has stopped: the file is
# finished (indexes written, sizes matching the file) and unchanged for
# half a second, longer than the 300 ms between frames.
wait_recording_stopped() {
  /usr/bin/python3 - "$e2e_dir" "$1" <<'PY' || fail "$1 was not finished within 10 s of Stop"
import os, sys, time
sys.path.insert(0, sys.argv[1])
from avi_readers import walk
path, before, deadline = sys.argv[2], None, time.monotonic() + 10
while time.monotonic() < deadline:
    try:
        st = os.stat(path)
        now = (st.st_size, st.st_mtime_ns, walk(path)[2])
    except Exception:  # a file being written
        now = None
    if now and now[2] and now == before:
        sys.exit(0)
    before = now
    time.sleep(0.5)
sys.exit(1)
PY
}

# Waits, up to $3 seconds (10 unless given), until the program's log
# ($app_log) holds $1 at least $2 times; fails showing the log if it does not,
# at once when the program has ended and all it printed is in the log.
wait_said() {
  local limit="${3:-10}" t0=$SECONDS gone
  until [ "$(grep -c -- "$1" "$app_log" || true)" -ge "$2" ]; do
    gone=""
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && [ -e "${drained_of[$app_pid]:-/}" ]; then
      gone=1
    fi
    if [ -n "$gone" ] || [ $((SECONDS - t0)) -ge "$limit" ]; then
      cat "$app_log"
      fail "the program did not say: $1${gone:+ (it has ended)}"
    fi
    sleep 0.1
  done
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
  # What it said before it ended is in its log once the tee is through.
  local drained="${drained_of[$app_pid]:-}"
  app_pid=""
  if [ -n "$drained" ]; then
    wait_until 10 test -e "$drained" || fail "the program's log was not through within 10 s of its end"
  fi
}

# The lines the program said into the log $1, without the leak checker's
# summary of the leaks it was told to ignore (the test build's, at exit).
said_lines() {
  grep -v -e '^-*$' -e '^Suppressions used:' -e '^ *count  *bytes template$' -e '^ *[0-9][0-9]*  *[0-9][0-9]* [^ ]*$' \
    "$1" || true
}

# The resident memory of the process $1, in kB (VmRSS of /proc/PID/status).
rss_kb() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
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
