#!/usr/bin/env bash
# The window appears quickly with Start focused; EXIT by keyboard, the close
# box, SIGTERM, SIGINT and SIGHUP all end the program with status 0. SIGTERM during a session
# finishes the recording.
source "$(dirname "$0")/lib.bash"

# The test build runs under the sanitizers, which slow start-up several
# times; the release build's start-up time is measured in bench/.
start_app 15
keys Tab space      # focus moves from Start to EXIT
wait_app
[ "$app_status" = 0 ] || fail "EXIT by keyboard: status $app_status"

start_app 10
close_box
wait_app
[ "$app_status" = 0 ] || fail "close box: status $app_status"

for sig in TERM INT HUP; do
  start_app 10
  kill -s "$sig" "$app_pid"
  wait_app
  [ "$app_status" = 0 ] || fail "SIG$sig: status $app_status"
done

start_app 10
keys space          # Start
sleep 2
kill -s TERM "$app_pid"
wait_app
[ "$app_status" = 0 ] || fail "SIGTERM during a session: status $app_status"
readers Test.avi --finished --test-camera --min 3 --max 10 || fail "the recording after SIGTERM"
echo "PASS"
