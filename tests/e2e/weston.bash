# A Wayland compositor of the script's own, for scripts that source lib.bash
# first: `start_weston BACKEND` starts weston with its own runtime folder and
# socket; `env -u DISPLAY "${weston_env[@]}" CMD` runs a command as its client
# (the program with QT_QPA_PLATFORM=wayland and no X11 display), while the rest
# of the script keeps its X11 display. BACKEND is
# headless (no screen, no input) or x11 (a window on the script's Xvfb, whose
# key presses weston passes on to the focused Wayland client). A machine where
# weston or Qt's Wayland plugin is missing, or weston cannot start, skips the
# script with one line (status 77).
# --use-pixman: weston-screenshooter hangs under the GL renderer without a GPU.
# --debug: weston offers the screenshooter only to a compositor in debug mode.

weston_pid=""
weston_log=""
weston_env=()
# The compositor goes when the script ends, after the program (lib.bash's
# end_of_script calls at_exit once the program is gone).
at_exit() { stop_weston; }

stop_weston() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$weston_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
    weston_pid=""
    rm -rf "$(dirname "$weston_log")"
  fi
}

start_weston() {
  local backend="$1" runtime socket
  command -v weston >/dev/null || skip "weston is not installed"
  command -v weston-screenshooter >/dev/null || skip "weston-screenshooter is not installed"
  local plugin
  plugin=$(find /usr/lib/*/qt6/plugins/platforms -name 'libqwayland-generic.so' -print -quit 2>/dev/null || true)
  [ -n "$plugin" ] || skip "Qt's Wayland platform plugin (qt6-wayland) is not installed"
  runtime="$(mktemp -d)"
  chmod 700 "$runtime"
  socket="orvika-$$"
  weston_log="$runtime/weston.log"
  XDG_RUNTIME_DIR="$runtime" weston --debug --use-pixman --backend="$backend-backend.so" \
    --socket="$socket" --idle-time=0 --width=1024 --height=768 --log="$weston_log" >>"$weston_log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -S "$runtime/$socket" ]; then
    local said
    said=$(grep -v '^ ' "$weston_log" 2>/dev/null | tail -n1 || true)
    stop_weston
    skip "weston ($backend) did not start${said:+: $said}"
  fi
  weston_env=(XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland)
  echo "weston ($backend) on $socket"
}

# Writes a screenshot of the whole output to $1. The screenshooter names its
# file by the time, in its current folder, so it runs in a folder of its own.
weston_shot() {
  local into
  into="$(mktemp -d)"
  (cd "$into" && timeout 10 env "${weston_env[@]}" weston-screenshooter >/dev/null 2>&1) || { rm -rf "$into"; return 1; }
  mv "$into"/wayland-screenshot-*.png "$1" 2>/dev/null || { rm -rf "$into"; return 1; }
  rm -rf "$into"
}
