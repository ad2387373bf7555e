#!/usr/bin/env bash
# EXIT pressed while a session runs ends the session and the program (status
# 0) and leaves a complete file.
source "$(dirname "$0")/lib.bash"

start_app 10
keys space          # Start
sleep 2.5
keys Tab space      # EXIT during the session
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status"
python3 "$e2e_dir/check_avi.py" Test.avi --min 4 --max 12 || fail "the recording"
echo "PASS"
