# A PipeWire session of the script's own, for the scripts that source
# lib.bash: a private runtime folder and session bus, PipeWire and
# WirePlumber, virtual cameras made and removed as a user plugs them, and the
# daemon restarted, crashed or hung as a user's session sees it happen.
# Where PipeWire cannot start here, the script says why and is skipped (77).
# The program is then to find its cameras itself: ORVIKA_CAMERA is unset.
unset ORVIKA_CAMERA

for tool in dbus-daemon pipewire wireplumber pw-cli; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
gst-inspect-1.0 pipewiresrc >/dev/null 2>&1 || skip "GStreamer's pipewiresrc is not installed"

XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
# WirePlumber keeps what it learns of the nodes (default nodes, streams'
# settings) in its state folder, under the home folder unless told: each
# session keeps its own, beside its sockets, so that sessions run side by
# side learn nothing from each other.
XDG_STATE_HOME="$XDG_RUNTIME_DIR/state"
export XDG_RUNTIME_DIR XDG_STATE_HOME
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
pw_log="$work/pipewire.log"
pw_helpers=()
pw_pid=""
wp_pid=""
at_exit() {
  [ -z "$pw_pid" ] || kill -CONT "$pw_pid" 2>/dev/null || true # a hung daemon takes no TERM
  for pid in "${pw_helpers[@]}" $pw_pid $wp_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$XDG_RUNTIME_DIR"
}

# Starts PipeWire, then WirePlumber once PipeWire answers, as a user's
# session does; fails (1) when PipeWire does not answer within 5 s.
start_pipewire() {
  pipewire >>"$pw_log" 2>&1 &
  pw_pid=$!
  for _ in $(seq 50); do pw-cli info 0 >/dev/null 2>&1 && break; sleep 0.1; done
  pw-cli info 0 >/dev/null 2>&1 || return 1
  wireplumber >>"$pw_log" 2>&1 &
  wp_pid=$!
  sleep 1
}

# Ends PipeWire and WirePlumber with the signal $1: TERM as `systemctl
# --user stop pipewire` does, KILL as a crash does (its socket is left
# behind). Every camera node PipeWire had goes with it.
stop_pipewire() {
  kill -CONT "$pw_pid" 2>/dev/null || true
  kill -"${1:-TERM}" "$pw_pid" "$wp_pid" 2>/dev/null || true
  wait "$pw_pid" "$wp_pid" 2>/dev/null || true
  pw_pid=""
  wp_pid=""
}

# PipeWire restarted (`systemctl --user restart pipewire`), or with $1=KILL
# crashed and started again at once. Its cameras are to be made again, as
# WirePlumber makes a machine's own.
restart_pipewire() {
  stop_pipewire "${1:-TERM}"
  start_pipewire || fail "PipeWire did not start again: $(tail -n 1 "$pw_log")"
}

# PipeWire hung (SIGSTOP) and going on again (SIGCONT): while hung it
# answers nobody and moves no frame, but its connections stay open.
hang_pipewire() { kill -STOP "$pw_pid"; }
resume_pipewire() { kill -CONT "$pw_pid"; }

dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >>"$pw_log" 2>&1 &
pw_helpers+=($!)
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/bus" ] || skip "the session bus did not start"
start_pipewire || skip "PipeWire did not start: $(tail -n 1 "$pw_log")"

# The id of the node named $1, if there is one.
node_id() {
  pw-cli ls Node | awk -v name="$1" '/^\tid / { id = $2; sub(",", "", id) } $0 ~ "node.name = \"" name "\"" { print id }'
}

# Makes a virtual camera (PipeWire's test source: bars with snow, a picture
# that changes every frame): node name $1, the name cameras are listed by $2.
# Returns once the node is listed.
camera_node() {
  pw-cli create-node spa-node-factory "{ factory.name=videotestsrc library.name=videotestsrc/libspa-videotestsrc
    node.name=$1 node.description=\"$2\" media.class=Video/Source object.linger=true }" >/dev/null || return 1
  for _ in $(seq 50); do
    [ -n "$(node_id "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}

# Removes the camera whose node is named $1, as an unplug does.
unplug_node() {
  local id
  id=$(node_id "$1")
  [ -n "$id" ] || fail "no node $1 to remove"
  pw-cli destroy "$id" >/dev/null
}

# Makes a virtual camera that a program of its own provides, as a virtual
# camera program does (GStreamer's snow through pipewiresink): node name $1,
# listed as $2; the program's pid goes to $provider_pid. Unlike PipeWire's
# own test source, which stops for good when the daemon falls behind, it
# sends again once a hung daemon goes on. Returns once the node is listed.
provided_camera() {
  gst-launch-1.0 -q videotestsrc is-live=true pattern=snow \
    ! video/x-raw,format=YUY2,width=320,height=240,framerate=30/1 \
    ! pipewiresink mode=provide \
      "stream-properties=\"props,media.class=Video/Source,node.name=$1,node.description=\\\"$2\\\"\"" \
    >>"$pw_log" 2>&1 &
  provider_pid=$!
  pw_helpers+=($provider_pid)
  for _ in $(seq 50); do
    [ -n "$(node_id "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}
