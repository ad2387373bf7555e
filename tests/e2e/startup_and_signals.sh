#!/usr/bin/env bash
# The window appears quickly with Start focused; EXIT by keyboard, SIGTERM
# and SIGINT all end the program with status 0. SIGTERM during a session
# finishes the recording.
source "$(dirname "$0")/lib.bash"

start_app 2
import -window root start.png
keys Tab space      # focus moves from Start to EXIT
status=$(wait_app)
[ "$status" = 0 ] || fail "EXIT by keyboard: status $status"

for sig in TERM INT; do
  start_app 2
  kill -s "$sig" "$app_pid"
  status=$(wait_app)
  [ "$status" = 0 ] || fail "SIG$sig: status $status"
done

start_app 2
keys space          # Start
sleep 2
kill -s TERM "$app_pid"
status=$(wait_app)
[ "$status" = 0 ] || fail "SIGTERM during a session: status $status"
python3 "$e2e_dir/check_avi.py" Test.avi --min 3 --max 10 || fail "the recording after SIGTERM"
echo "PASS"
