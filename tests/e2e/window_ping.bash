# The window's answers measured as a window manager measures them (see
# window_ping.py), for the scripts that source lib.bash: ping_start while the
# window is up, then ping_longest or ping_at_most to end the measure.
ping_pid=""
ping_report=""

# Starts pinging the program's window ($window) every 100 ms.
ping_start() {
  ping_report="$marks/ping.$RANDOM"
  /usr/bin/python3 "$e2e_dir/window_ping.py" "$window" "$ping_report" 0.1 2>>"$marks/ping.log" &
  ping_pid=$!
  started_pids+=("$ping_pid")
}

# Ends the measure; the longest wait for an answer, in seconds, is left in
# $ping_result.
ping_result=""
ping_result_at="" # seconds from ping_start to the ping that waited longest
ping_longest() {
  [ -n "$ping_pid" ] || fail "ping_longest without ping_start"
  kill -TERM "$ping_pid" 2>/dev/null || true
  wait "$ping_pid" 2>/dev/null || true
  ping_pid=""
  [ -s "$ping_report" ] || fail "the window's ping measure wrote no report ($(cat "$marks/ping.log" 2>/dev/null))"
  local words
  read -r -a words <"$ping_report"
  [ "${words[5]}" != 0 ] || fail "the window answered none of ${words[3]} pings: is _NET_WM_PING among its protocols?"
  ping_result="${words[1]}"
  ping_result_at="${words[7]}"
}

# Ends the measure and fails unless the window answered every ping within
# $2 seconds; $1 says what the window went through.
ping_at_most() {
  ping_longest
  local longest="$ping_result"
  echo "window: the longest wait for an answer $1: $longest s (for the ping sent $ping_result_at s after the measure began)"
  if [ "$(echo "$longest > $2" | bc)" = 1 ]; then
    fail "$1: the window did not answer for $longest s (bound $2 s)"
  fi
}
