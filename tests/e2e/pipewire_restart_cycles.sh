#!/usr/bin/env bash
# PipeWire restarted twenty times in one session on one of its cameras, the
# camera's node made anew each time. Each loss and return is said once, and
# after the last return the program holds as many descriptors and threads as
# after the first: every dead connection, device list and pipeline is let
# go; its resident memory keeps level from the fifth return on, and no
# mapping of a dead connection's buffers stays. The recording is read whole.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"
source "$e2e_dir/resources.bash"

camera=orvika_restart_cycles
name="Orvika Restart Cycles Camera"
camera_node "$camera" "$name" || skip "PipeWire made no test camera"

app_log="$work/app.log"
small_quarantine
start_app 20
lost="orvika: camera \"$name\" was lost: the camera service (PipeWire) is gone"
back="orvika: camera \"$name\" is back"
keys space # Start
for round in $(seq 20); do
  sleep 1 # the camera streams
  restart_pipewire
  camera_node "$camera" "$name" || fail "PipeWire did not make the camera again"
  wait_said "$lost" "$round" 20
  wait_said "$back" "$round" 20
  [ "$round" = 1 ] && after_first=$(held)
  [ "$round" = 5 ] && watch_memory memfd:pipewire # from the fifth return on: the first ones warm up
done
after_last=$(held)
echo "after the first return: $after_first; after the last: $after_last"
memory_kept
sleep 1
keys space # Stop
sleep 0.5
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }

said=$(grep -E '^(orvika\.capture: )?orvika: ' "$app_log" | sed 's/^orvika\.capture: //' | sort | uniq -c | sed 's/^ *//')
expected="20 $back
20 $lost"
[ "$said" = "$expected" ] || { cat "$app_log"; fail "expected each loss and return said once, and nothing else: $said"; }
[ "$after_last" = "$after_first" ] || fail "the program holds more after 20 restarts: $after_first, then $after_last"
readers Test.avi --finished --min 30 || fail "the recording"
echo "PASS"
