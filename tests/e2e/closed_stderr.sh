#!/usr/bin/env bash
# The program's stderr is a pipe whose reader has gone (`orvika 2>&1 | head
# -1`, a terminal that went away), and its camera stops in the middle of a
# recording session, which the program says on stderr. The failed write must
# not end the program: 4 s after Start it still runs, and SIGHUP (the
# terminal closed) then ends it with status 0 and a finished Test.avi that
# every reader reads whole, its last frames the camera's last picture.
source "$(dirname "$0")/lib.bash"

export ORVIKA_CAMERA="videotestsrc is-live=true pattern=ball ! video/x-raw,framerate=30/1 ! identity error-after=20"
launch_app() {
  "$orvika" 2> >(exit 0) &
}
start_app
sleep 0.5                              # the pipe's reader is long gone
keys space                             # Start; the camera fails after ~0.7 s
sleep 4
kill -0 "$app_pid" 2>/dev/null || { wait_app; fail "the program ended (status $app_status) once its camera stopped"; }
kill -HUP "$app_pid"
wait_app
[ "$app_status" = 0 ] || fail "SIGHUP: exit status $app_status"
readers Test.avi --finished --min 9 --still-end 8 || fail "the recording after SIGHUP"
echo "PASS"
