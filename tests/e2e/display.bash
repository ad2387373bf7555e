# A display of the script's own: `own_display "$@"` runs the script again
# inside a fresh Xvfb, with the same arguments, unless it already runs in one.
# Scripts run side by side (ctest -j), and other programs' servers may be up
# on the machine: the server picks a free display number itself (-displayfd,
# under its own lock file), so two starting at the same moment never ask for
# the same one, as two picking a number beforehand may.
# The display has a key of its own (XAUTHORITY, as xvfb-run makes one): a
# script may hand it to a program that runs as another user. The server takes
# every key in the file it is given, whatever display the entry names, so the
# key is written before the number is known and named by it after.
# -noreset: Xvfb otherwise resets whenever its last client disconnects, and a
# client that connects during the reset (the program starting while an
# xdotool poll ends) is dropped, which Qt answers with an abort.
own_display() {
  [ -n "${ORVIKA_OWN_DISPLAY:-}" ] && return 0
  export ORVIKA_OWN_DISPLAY=1
  local dir cookie number="" xvfb status=0 child
  dir="$(mktemp -d)"
  cookie="$(mcookie)"
  : >"$dir/auth"
  : >"$dir/number"
  xauth -q -f "$dir/auth" add :0 . "$cookie"
  Xvfb -displayfd 3 -auth "$dir/auth" -screen 0 1024x768x24 -noreset -nolisten tcp \
    3>"$dir/number" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    number="$(sed -n '1{/^[0-9][0-9]*$/p}' "$dir/number")"
    [ -z "$number" ] || break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ]; then
    kill "$xvfb" 2>/dev/null || true
    echo "FAIL: Xvfb did not start: $(tail -n 3 "$dir/xvfb.log")" >&2
    rm -rf "$dir"
    exit 1
  fi
  xauth -q -f "$dir/auth" add ":$number" . "$cookie"
  [ "$number" = 0 ] || xauth -q -f "$dir/auth" remove :0
  export DISPLAY=":$number" XAUTHORITY="$dir/auth"
  # The script runs as a child, so that the server goes when it ends, and
  # with it when this shell is told to end (ctest's timeout).
  trap 'kill -TERM "$child" 2>/dev/null; kill "$xvfb" 2>/dev/null; wait; rm -rf "$dir"; exit 143' TERM INT HUP
  bash "$0" "$@" <&0 &
  child=$!
  wait "$child" || status=$?
  trap - TERM INT HUP
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
  exit "$status"
}
