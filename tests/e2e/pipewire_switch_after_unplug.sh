#!/usr/bin/env bash
# A PipeWire camera unplugged during a session, and another one chosen in the
# source dialog while the first is away: the session goes on from the camera
# chosen (its picture moves again), and the old camera's absence is not
# carried over to it. The recording holds the moving picture, the still one,
# the moving one again, and is read whole.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"

camera_node orvika_switch_one "Orvika Switch One" || skip "PipeWire made no test camera"
camera_node orvika_switch_two "Orvika Switch Two" || skip "PipeWire made no second test camera"

export QT_LOGGING_RULES="orvika.capture.info=true"
app_log="$work/app.log"
start_app 20
said() { grep -c -- "$1" "$app_log" || true; }

keys space # Start
sleep 2
first=$(grep -m1 -o 'opening Orvika Switch [A-Za-z]*' "$app_log" | cut -d' ' -f2-)
[ -n "$first" ] || { cat "$app_log"; fail "no camera was opened"; }
case "$first" in
  *One) node=orvika_switch_one other="Orvika Switch Two" ;;
  *) node=orvika_switch_two other="Orvika Switch One" ;;
esac
unplug_node "$node"
wait_said "camera \"$first\" was unplugged" 1
sleep 1.5 # the last picture, stamped anew

menu_command 1 # 視訊來源: the camera list has the focus, the lost camera first
keys Down Return
wait_said "driver 0 is now $other" 1
wait_said "opening $other" 1
sleep 2.5
xdotool windowfocus "$window"
sleep 0.3
keys space # Stop
sleep 0.3
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }

[ "$(said "camera \"$other\" was unplugged")" = 0 ] || { cat "$app_log"; fail "the camera chosen was said to be unplugged"; }
readers Test.avi --finished --min 15 --came-back 4 || fail "the recording"
echo "PASS"
