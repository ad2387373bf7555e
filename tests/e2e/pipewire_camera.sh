#!/usr/bin/env bash
# The real program with ORVIKA_CAMERA unset on a machine whose cameras are
# PipeWire's: a private session bus, PipeWire and WirePlumber, and two test
# camera nodes. The program must find the first, show and record its picture,
# stop and start again, list the camera's sizes in the format dialog, and
# move to the second camera from the source dialog.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"

camera_node orvika_test_one "Orvika Test Camera One" || skip "PipeWire made no test camera"
camera_node orvika_test_two "Orvika Test Camera Two" || skip "PipeWire made no second test camera"

export QT_LOGGING_RULES="orvika.capture.info=true"
launch_log="$work/app.log"
app_log="$launch_log"
start_app 20
log() { cat "$launch_log"; }
said() { grep -c -- "$1" "$launch_log" || true; }

keys space # Start
wait_said 'opening Orvika Test Camera' 1
sleep 1.5  # the session records
keys space # Stop
wait_recording_stopped Test.avi
counts=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_frames,nb_read_frames -of csv=p=0 Test.avi)
header=${counts%,*}
read=${counts#*,}
[ "$read" -ge 3 ] || fail "only $read frames recorded from the PipeWire camera"
[ "$read" = "$header" ] || fail "ffprobe read $read frames of the $header the header says"
# The picture came from the camera: the last frame is not the white of a
# picture that never received a frame.
ffmpeg -v error -i Test.avi -vf "select=eq(n\\,$((read - 1)))" -frames:v 1 -f rawvideo -pix_fmt gray - | \
  /usr/bin/python3 -c "import sys; d=sys.stdin.buffer.read(); sys.exit(0 if len(d)==76800 and sum(d)/len(d) < 200 else 1)" \
  || fail "the recorded picture is not the camera's"

keys space # a second session: the camera starts again
wait_said 'opening Orvika Test Camera' 2

menu_command 0 # 視訊格式
wait_said 'video format dialog lists.*320x240.*640x480' 1
keys Return # OK, the size unchanged
wait_until 10 no_dialog || fail "the format dialog did not close"

menu_command 1 # 視訊來源: the camera list has the focus
keys Down Return
wait_said 'driver 0 is now Orvika Test Camera' 1
chosen=$(grep -o 'driver 0 is now .*' "$launch_log" | tail -n1 | cut -d' ' -f5-)
last_opened_is_chosen() { grep 'opening Orvika Test Camera' "$launch_log" | tail -n1 | grep -q "opening $chosen"; }
wait_until 10 last_opened_is_chosen || { grep opening "$launch_log"; fail "the other camera ($chosen) was not opened"; }
xdotool windowfocus "$window"
sleep 0.3
keys space # Stop
sleep 0.3
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status"
if grep -q '^orvika: ' "$launch_log"; then
  log
  fail "the program reported a camera problem"
fi
echo "PASS"
