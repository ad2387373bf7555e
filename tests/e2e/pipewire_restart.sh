#!/usr/bin/env bash
# PipeWire restarted during a session on one of its cameras, as `systemctl
# --user restart pipewire` does, and later crashed (killed) and started again
# at once, before the program looked; each time the camera's node is made
# anew under the same name, as WirePlumber makes a machine's own (the first
# time 2 s after PipeWire is back). The program says each loss once, naming
# the camera service as its cause (not as a camera that sent no frame), finds
# the camera again in PipeWire's new list, takes its picture again by itself
# and says it back; so too when PipeWire restarted while the program sat
# idle, at the next session's start. It ends with status 0; the recording
# (the first session's) holds the moving picture, the still one, the moving
# one again, and is read whole.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"

camera=orvika_restart
name="Orvika Restart Camera"
camera_node "$camera" "$name" || skip "PipeWire made no test camera"

app_log="$work/app.log"
start_app 20
lost="orvika: camera \"$name\" was lost: the camera service (PipeWire) is gone"
back="orvika: camera \"$name\" is back"

keys space # Start
sleep 2
restart_pipewire
sleep 2 # PipeWire is back, its camera not yet
camera_node "$camera" "$name" || fail "PipeWire did not make the camera again"
wait_said "$lost" 1
wait_said "$back" 1
sleep 2.5
restart_pipewire KILL
camera_node "$camera" "$name" || fail "PipeWire did not make the camera again"
wait_said "$lost" 2
wait_said "$back" 2
sleep 2
keys space # Stop
wait_recording_stopped Test.avi

# Restarted while the program sits idle: the next session finds the camera
# lost at its start, says so, and takes its picture once it is found again.
restart_pipewire
camera_node "$camera" "$name" || fail "PipeWire did not make the camera again"
keys space # Start
wait_said "$lost" 3
wait_said "$back" 3
sleep 2
keys space # Stop
sleep 0.5
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }

said=$(grep -E '^(orvika\.capture: )?orvika: ' "$app_log" | sed 's/^orvika\.capture: //' | sort | uniq -c | sed 's/^ *//')
expected="3 $back
3 $lost"
[ "$said" = "$expected" ] || { cat "$app_log"; fail "expected each loss and return said once a time, and nothing else: $said"; }
readers Test.avi --finished --min 15 --came-back 4 || fail "the recording"
echo "PASS"
