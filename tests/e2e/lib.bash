# Shared steps of the end-to-end tests: the real program in a display of its
# own (Xvfb), driven with real key presses.
set -euo pipefail

e2e_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
orvika="$(realpath "$1")"

# Re-run inside a fresh Xvfb display when there is none.
if [ -z "${ORVIKA_E2E_DISPLAY:-}" ]; then
  export ORVIKA_E2E_DISPLAY=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi

export ORVIKA_CAMERA=test
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$e2e_dir/../lsan.supp"
work="$(mktemp -d)"
cd "$work"
trap 'rm -rf "$work"' EXIT

app_pid=""
window=""
app_status=""

fail() {
  echo "FAIL: $*" >&2
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  exit 1
}

# Starts the program and waits (at most `limit` seconds) for its window. A
# program that ends before its window shows fails the test, with what it
# printed.
start_app() {
  local limit="${1:-2}"
  launch_log="$(mktemp)"
  "$orvika" 2> >(tee "$launch_log" >&2) &
  app_pid=$!
  local t0 t
  t0=$(date +%s.%N)
  window=""
  while [ -z "$window" ]; do
    window=$(xdotool search --name "Orvika By Tollan" 2>/dev/null | head -n1 || true)
    t=$(echo "$(date +%s.%N) - $t0" | bc)
    if [ -z "$window" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      app_status=0
      wait "$app_pid" || app_status=$?
      app_pid=""
      echo "the program printed:" >&2
      cat "$launch_log" >&2
      fail "the program ended before its window showed (status $app_status)"
    fi
    if [ -z "$window" ] && [ "$(echo "$t > $limit" | bc)" = 1 ]; then
      fail "no window within $limit s"
    fi
    [ -n "$window" ] || sleep 0.05
  done
  echo "window $window found after ${t} s"
  for _ in $(seq 20); do
    xdotool windowfocus "$window" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.5
}

keys() {
  xdotool key --delay 100 "$@"
}

# Waits for the program to end (at most 10 s); its exit status goes to
# $app_status.
wait_app() {
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
  app_status=0
  wait "$app_pid" || app_status=$?
  app_pid=""
}
