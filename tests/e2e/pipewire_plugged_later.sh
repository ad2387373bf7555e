#!/usr/bin/env bash
# No camera at start-up, one plugged in (a PipeWire virtual camera made)
# while the program runs: the program does not take it by itself, but its
# source dialog (視訊來源) lists it, and choosing it there connects it, so
# the session that follows shows and records its picture.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"

export QT_LOGGING_RULES="orvika.capture.info=true"
app_log="$work/app.log"
start_app 20
wait_said 'orvika: no camera found' 1

camera_node orvika_later "Orvika Later Camera" || skip "PipeWire made no test camera"
sleep 2 # time it would have to take the camera, were it to
! grep -q 'opening\|driver 0 is now' "$app_log" || { cat "$app_log"; fail "the program took the camera by itself"; }

menu_command 1 # 視訊來源: the cameras found now, the first chosen
keys Return    # OK
wait_said 'driver 0 is now Orvika Later Camera$' 1

xdotool windowfocus "$window"
sleep 0.3
keys space # Start
wait_said 'opening Orvika Later Camera' 1
sleep 2.5  # the session records
keys space # Stop
wait_recording_stopped Test.avi
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
readers Test.avi --finished --min 5 || fail "the recording"
# The camera's moving picture was recorded, not the white of no camera.
ffmpeg -v error -i Test.avi -f rawvideo -pix_fmt gray - | /usr/bin/python3 -c '
import sys
d = sys.stdin.buffer.read(); n = 320 * 240
frames = [d[i:i + n] for i in range(0, len(d) - n + 1, n)]
later = frames[len(frames) // 2:]
sys.exit(0 if len(set(later)) >= 3 and sum(later[-1]) / n < 200 else "not a moving camera picture")
' || fail "the recorded picture is not the camera's"
echo "PASS"
