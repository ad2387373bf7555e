#!/usr/bin/env bash
# CPU cost of the program sitting idle: the window open for 10 s with nothing
# happening, measured from /proc under Xvfb with the test camera connected.
# Usage: bench/idle_cpu.sh [path/to/orvika] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
orvika="$(realpath "${1:-$here/build/app/orvika}")"
seconds="${2:-10}"

if [ -z "${ORVIKA_BENCH_DISPLAY:-}" ]; then
  export ORVIKA_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$orvika" "$seconds"
fi
export ORVIKA_CAMERA=test XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
work="$(mktemp -d)"; cd "$work"

"$orvika" &
pid=$!
until xdotool search --name "Orvika By Tollan" >/dev/null 2>&1; do sleep 0.05; done
sleep 1

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
t0=$(cpu_ticks "$pid"); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(cpu_ticks "$pid"); s1=$(date +%s.%N)
kill -TERM "$pid"; wait "$pid" || true
rm -rf "$work"
echo "idle for $(printf '%.1f' "$(echo "$s1 - $s0" | bc)") s: $((t1 - t0)) ticks of CPU ($hz per s) =" \
  "$(echo "scale=3; 100 * ($t1 - $t0) / $hz / ($s1 - $s0)" | bc)% of one core"
