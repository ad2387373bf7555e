#!/usr/bin/env bash
# EXIT pressed, or the close box used, while a session runs ends the session
# and the program (status 0) and leaves a complete file.
source "$(dirname "$0")/lib.bash"

start_app 10
keys space          # Start
sleep 2.5
keys Tab space      # EXIT during the session
wait_app
[ "$app_status" = 0 ] || fail "EXIT: exit status $app_status"
readers Test.avi --finished --test-camera --min 4 --max 12 || fail "the recording after EXIT"

rm Test.avi
start_app 10
keys space          # Start
sleep 2.5
close_box
wait_app
[ "$app_status" = 0 ] || fail "close box: exit status $app_status"
readers Test.avi --finished --test-camera --min 4 --max 12 || fail "the recording after the close box"
echo "PASS"
