#!/usr/bin/env bash
# A recorded session with a switch to grey, a second session that records
# nothing, then EXIT: the file is judged by the AVI readers.
source "$(dirname "$0")/lib.bash"

start_app 10
[ -f Test.avi ] || fail "Test.avi was not created at start"
keys space          # Start, on the focused Start button
sleep 1.6
keys Tab Tab space  # clear "Color" on the check box
sleep 1.6
keys shift+Tab shift+Tab space   # back to Start/Stop: Stop
wait_recording_stopped Test.avi
readers Test.avi --finished --test-camera --grey-after --min 6 --max 16 || fail "the first session's recording"
before=$(md5sum Test.avi)

keys space          # a second session
sleep 1.2
keys space          # Stop
sleep 0.3
[ "$(md5sum Test.avi)" = "$before" ] || fail "the second session changed Test.avi"

keys Tab space      # EXIT
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status"
echo "PASS"
