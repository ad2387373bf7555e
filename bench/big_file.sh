#!/usr/bin/env bash
# A recording past 4.5 GB (20000 frames, OpenDML segments) written through
# the real recorder by avi_big_file, then read whole by ffprobe, ffmpeg,
# GStreamer and OpenCV (tests/e2e/avi_readers.py). Not for CI: it writes
# about 4.6 GB and reads it four times.
# Usage: bench/big_file.sh [build dir] [work dir] [frames]
source "$(dirname "$0")/build.bash" "${1:-}"
work="${2:-$build/big_file}"
frames="${3:-20000}"
release_build avi_big_file
mkdir -p "$work"
file="$work/big.avi"
trap 'rm -f "$file" "$work/last.bgr"' EXIT

t0=$(date +%s)
"$build/bench/avi_big_file" "$file" "$frames" "$work/last.bgr"
echo "big file: $(stat -c %s "$file") bytes, $frames frames, written in $(( $(date +%s) - t0 )) s"
t0=$(date +%s)
echo -n "read back: "
/usr/bin/python3 "$repo_dir/tests/e2e/avi_readers.py" "$file" --finished --min "$frames" --max "$frames"
echo "read by the four readers in $(( $(date +%s) - t0 )) s"
