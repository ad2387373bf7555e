#!/usr/bin/env bash
# A recording past 4.5 GB (20000 frames, OpenDML segments) written through
# the real recorder by avi_big_file, then read whole by ffprobe, ffmpeg,
# GStreamer and OpenCV (bench/readers.py). Not for CI: it writes about 4.6 GB
# and reads it four times.
# Usage: bench/big_file.sh [build dir] [work dir] [frames]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-bench}")"
work="${2:-$build/big_file}"
frames="${3:-20000}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKA_SANITIZE=OFF -DORVIKA_BENCH=ON \
  -DORVIKA_TESTS=OFF >/dev/null
cmake --build "$build" --target avi_big_file -j2 >/dev/null
mkdir -p "$work"
file="$work/big.avi"
trap 'rm -f "$file" "$work/last.bgr"' EXIT

t0=$(date +%s)
"$build/bench/avi_big_file" "$file" "$frames" "$work/last.bgr"
echo "big file: $(stat -c %s "$file") bytes, $frames frames, written in $(( $(date +%s) - t0 )) s"
t0=$(date +%s)
echo -n "read back: "
/usr/bin/python3 "$here/bench/readers.py" "$file" --finished
echo "read by the four readers in $(( $(date +%s) - t0 )) s"
