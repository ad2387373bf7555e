#!/usr/bin/env bash
# PipeWire hung for 8 s (stopped, then going on) during a session on one of
# its cameras, twice:
#  - a camera that a program of its own provides: the window keeps ticking
#    meanwhile (its picture changes: the stamp); the camera's silence is said
#    once, as a camera that sent no frame for 5 seconds (a hung daemon keeps
#    its connections and its list: nothing tells it from a camera that
#    stopped); once PipeWire goes on, the program has the camera's picture
#    again by itself and says it back at its first frame;
#  - a camera left silent after the hang (its provider stopped with the daemon
#    and kept stopped; PipeWire's own test source is not used for this: after
#    a hang it stays silent on some runs and sends again on others): the
#    silence is said once and nothing more while the program keeps trying.
# Each session ends with status 0 and its recording is read whole: the moving
# picture, the still one, and the moving one again where the camera came back.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/pipewire.bash"

picture() { import -window "$window" rgb:- | md5sum; }
lines() { grep -E '^(orvika\.capture: )?orvika: ' "$app_log" | sed 's/^orvika\.capture: //' || true; }

# A session on camera $1 with PipeWire hung for 8 s 2 s in; the window is
# seen to tick while it hangs and the silence to be said. A pid $3 is stopped
# with the daemon and left stopped.
hung_session() {
  app_log="$work/$1.log"
  rm -f Test.avi
  start_app 20
  keys space # Start
  sleep 2
  hang_pipewire
  [ -z "${3:-}" ] || kill -STOP "$3"
  local hung_at=$SECONDS
  sleep 1
  local a b
  a=$(picture); sleep 2; b=$(picture)
  [ "$a" != "$b" ] || fail "the window stopped ticking while PipeWire hung"
  wait_said "orvika: camera \"$2\" sent no frame for 5 seconds" 1
  local left=$((8 - (SECONDS - hung_at)))
  [ "$left" -le 0 ] || sleep "$left"
  resume_pipewire
}

end_session() {
  keys space # Stop
  sleep 0.5
  keys Tab space # EXIT
  wait_app
  [ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
}

name="Orvika Hung Camera"
provided_camera orvika_hung "$name" || skip "no camera provided through PipeWire"
hung_session hung "$name"
wait_said "orvika: camera \"$name\" is back" 1 15
sleep 2.5
end_session
expected="orvika: camera \"$name\" sent no frame for 5 seconds
orvika: camera \"$name\" is back"
[ "$(lines)" = "$expected" ] || { cat "$app_log"; fail "expected the silence and the return said once each, and nothing else: $(lines)"; }
readers Test.avi --finished --min 15 --came-back 4 || fail "the recording after the hang"

kill "$provider_pid"
name="Orvika Silenced Camera"
provided_camera orvika_silenced "$name" || skip "no camera provided through PipeWire"
silenced=$provider_pid
hung_session silenced "$name" "$silenced"
sleep 12 # tried again and again meanwhile
end_session
kill -CONT "$silenced"
expected="orvika: camera \"$name\" sent no frame for 5 seconds"
# (A camera still silent at EXIT may not close within the program's bound:
# its provider is stopped. That line is the program's end, not the silence.)
said=$(lines | grep -v 'the camera did not close within 5 seconds; the program ends without it$' || true)
[ "$said" = "$expected" ] || { cat "$app_log"; fail "expected the silence said once, and nothing else: $said"; }
readers Test.avi --finished --min 15 --still-end 20 || fail "the recording of the silenced camera"
echo "PASS"
