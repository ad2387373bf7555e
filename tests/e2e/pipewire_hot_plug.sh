#!/usr/bin/env bash
# A PipeWire camera unplugged and plugged back during a session: its node is
# removed (pw-cli destroy) and made again under the same name, once after two
# seconds away, once at once (the same name listed again, but a new node).
# The program says each unplug and return once, goes on with the last picture
# meanwhile, and takes the camera's picture again by itself once it is back;
# the recording holds the moving picture, the still one, the moving one
# again, and is read whole.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"

camera=orvika_hot_plug
name="Orvika Hot Plug Camera"
camera_node "$camera" "$name" || skip "PipeWire made no test camera"

app_log="$work/app.log"
start_app 20
said() { grep -c -- "orvika: camera \"$name\" $1" "$app_log" || true; }

keys space # Start
sleep 2
unplug_node "$camera"
wait_said "orvika: camera \"$name\" was unplugged" 1
sleep 2 # the last picture, stamped anew
camera_node "$camera" "$name" || fail "PipeWire did not make the camera again"
wait_said "orvika: camera \"$name\" is back" 1
sleep 2.5
unplug_node "$camera"
camera_node "$camera" "$name" || fail "PipeWire did not make the camera again"
wait_said "orvika: camera \"$name\" is back" 2
sleep 2
keys space # Stop
sleep 0.5
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }

[ "$(said 'was unplugged')" = 2 ] && [ "$(said 'is back')" = 2 ] || { cat "$app_log"; fail "each is to be said once a time"; }
others=$(grep -E '^(orvika\.capture: )?orvika: ' "$app_log" | grep -v -e 'was unplugged$' -e 'is back$' || true)
[ -z "$others" ] || fail "the program also said: $others"
readers Test.avi --finished --min 15 --came-back 4 || fail "the recording"
echo "PASS"
