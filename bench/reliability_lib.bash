# Shared steps of the reliability scripts: the release program in a display
# of its own (Xvfb) with the test camera, driven with real key presses, and
# the recording judged by bench/readers.py.
set -euo pipefail

bench_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath -m "${1:-$bench_dir/../build-bench}")"
# ORVIKA_BINARY names a program already built (the tests' sanitized one);
# otherwise the release program of the build dir is built first.
orvika="${ORVIKA_BINARY:-$build/app/orvika}"
readers() { /usr/bin/python3 "$bench_dir/readers.py" "$@"; }

if [ -z "${ORVIKA_BENCH_DISPLAY:-}" ] && [ -n "${ORVIKA_BINARY:-}" ]; then
  export ORVIKA_BENCH_DISPLAY=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
fi
if [ -z "${ORVIKA_BENCH_DISPLAY:-}" ]; then
  cmake -S "$bench_dir/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKA_SANITIZE=OFF \
    -DORVIKA_BENCH=ON -DORVIKA_TESTS=OFF >/dev/null
  cmake --build "$build" --target orvika -j2 >/dev/null
  export ORVIKA_BENCH_DISPLAY=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24 -noreset" bash "$0" "$build" "${@:2}"
fi
export ORVIKA_CAMERA="${ORVIKA_CAMERA:-test}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

app_pid=""
window=""

# Starts the program in the current folder and waits for its window, which
# gets the keyboard focus (Start is the focused control). A program that dies
# before its window shows is a failure: what it printed is shown and the
# caller's round fails.
start_app() {
  launch_app && return 0
  echo "reliability: the program ended before its window showed; it printed:" >&2
  tail -n 40 "$launch_log" >&2
  return 1
}

launch_app() {
  launch_log="$(mktemp)"
  "$orvika" 2> >(tee -a "${app_log:-/dev/null}" > "$launch_log") &
  app_pid=$!
  window=""
  for _ in $(seq 200); do
    window=$(xdotool search --name "Orvika By Tollan" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  [ -n "$window" ] || return 1
  for _ in $(seq 20); do
    xdotool windowfocus "$window" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.3
}

keys() { xdotool key --delay 80 "$@"; }

# Waits at most 10 s for the program to end; its status goes to $app_status
# ("hung" when it did not end, after which it is killed).
wait_app() {
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    kill -9 "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_status=hung
  else
    app_status=0
    wait "$app_pid" || app_status=$?
  fi
  app_pid=""
}

# A random duration in seconds between $1 and $2 (tenths).
random_seconds() {
  local lo=$(( ${1%.*} * 10 + ${1#*.} )) hi=$(( ${2%.*} * 10 + ${2#*.} ))
  local t=$(( lo + RANDOM % (hi - lo + 1) ))
  echo "$(( t / 10 )).$(( t % 10 ))"
}
