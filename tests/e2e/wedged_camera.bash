# A V4L2 camera that stops answering, for the scripts that source lib.bash and
# fake_camera.bash: its STREAMOFF and its last close() hang for 10 s each
# once the file $FAKE_V4L2_HANG_FILE is there (made after the program is up:
# its start-up's look at the camera's name closes the camera too). Checks of
# the window while it hangs.
export FAKE_V4L2_HANG=streamoff,close FAKE_V4L2_HANG_MS=10000
export FAKE_V4L2_HANG_FILE="$work/wedged"

# The window's pixels, as a sum that a repaint changes.
window_sum() {
  import -window "$window" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# Switches the picture to grey (or back) with the keyboard, from the Start
# button, and fails unless the window shows it within a second.
window_answers() {
  local before after
  before=$(window_sum)
  keys Tab Tab space shift+Tab shift+Tab
  for _ in $(seq 10); do
    after=$(window_sum)
    [ "$after" != "$before" ] && return 0
    sleep 0.1
  done
  fail "$1: the window did not repaint within a second of the switch to grey (it has $(fake_says hanging) hanging)"
}

# Seconds since $1 (date +%s.%N).
since() { echo "$(date +%s.%N) - $1" | bc; }

# EXIT, then: the window gone within a second, the program ended within 7 s.
exit_and_time() {
  local t0 gone="" ended=""
  t0=$(date +%s.%N)
  keys Tab space # EXIT, from the Start button
  for _ in $(seq 150); do
    if [ -z "$gone" ] && [ -z "$(xdotool search --all --onlyvisible --pid "$app_pid" --name 'Orvika By Tollan' 2>/dev/null)" ]; then
      gone=$(since "$t0")
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
      ended=$(since "$t0")
      break
    fi
    sleep 0.05
  done
  echo "$1: window gone after ${gone:-never} s, program ended after ${ended:-more than 7.5} s"
  [ -n "$gone" ] && [ "$(echo "$gone <= 1.0" | bc)" = 1 ] || fail "$1: the window stayed ${gone:-until the end} after EXIT"
  [ -n "$ended" ] && [ "$(echo "$ended <= 7" | bc)" = 1 ] || fail "$1: the program did not end within 7 s of EXIT"
  wait_app
  [ "$app_status" = 0 ] || { cat "$app_log"; fail "$1: exit status $app_status"; }
}

