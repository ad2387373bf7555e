# A PipeWire session of the script's own, for the scripts that source
# lib.bash: a private runtime folder and session bus, PipeWire and
# WirePlumber, and virtual cameras made and removed as a user plugs them.
# Where PipeWire cannot start here, the script says why and is skipped (77).
# The program is then to find its cameras itself: ORVIKA_CAMERA is unset.
unset ORVIKA_CAMERA

skip() {
  echo "SKIP: $*"
  exit 77
}

for tool in dbus-daemon pipewire wireplumber pw-cli; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
gst-inspect-1.0 pipewiresrc >/dev/null 2>&1 || skip "GStreamer's pipewiresrc is not installed"

XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
pw_log="$work/pipewire.log"
pw_helpers=()
at_exit() {
  for pid in "${pw_helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$XDG_RUNTIME_DIR"
}

dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >>"$pw_log" 2>&1 &
pw_helpers+=($!)
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/bus" ] || skip "the session bus did not start"
pipewire >>"$pw_log" 2>&1 &
pw_helpers+=($!)
for _ in $(seq 50); do pw-cli info 0 >/dev/null 2>&1 && break; sleep 0.1; done
pw-cli info 0 >/dev/null 2>&1 || skip "PipeWire did not start: $(tail -n 1 "$pw_log")"
wireplumber >>"$pw_log" 2>&1 &
pw_helpers+=($!)
sleep 1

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
