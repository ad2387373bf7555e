#!/usr/bin/env bash
# Stamping and recording 3000 frames of 320x240, 24 bits, as fast as each can:
# Orvika's frame path (stamp_record), a GStreamer pipeline with clockoverlay,
# ffmpeg with drawtext, and dd writing the same number of bytes, all to the
# same disk. Five rounds, the four taking turns within each round; every time
# is the whole command's wall time, start-up included. Prints each run, then
# the medians and the ratios.
# Usage: bench/compare.sh [build dir] [work dir on the disk to measure]
source "$(dirname "$0")/build.bash" "${1:-}"
work="${2:-$build/compare-work}"
frames=3000
rounds=5
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

release_build stamp_record
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

run_orvika() { "$build/bench/stamp_record" --frames $frames --out "$work/orvika.avi" >/dev/null; }
run_gstreamer() {
  gst-launch-1.0 -q videotestsrc num-buffers=$frames ! video/x-raw,width=320,height=240,framerate=20/1 \
    ! clockoverlay ! videoconvert ! video/x-raw,format=BGR ! avimux ! filesink location="$work/gstreamer.avi"
}
run_ffmpeg() {
  ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=20 -frames:v $frames \
    -vf "drawtext=fontfile=$font:fontsize=11:fontcolor=blue:x=10:y=10:text='%{localtime\:%H\\\\\:%M\\\\\:%S} Frame >%{frame_num}'" \
    -c:v rawvideo -pix_fmt bgr24 "$work/ffmpeg.avi"
}
run_dd() { dd if=/dev/zero of="$work/dd.raw" bs=230400 count=$frames status=none; }

tools=(orvika gstreamer ffmpeg dd)
declare -A times
now() { date +%s.%N; }
for round in $(seq $rounds); do
  for tool in "${tools[@]}"; do
    rm -f "$work/$tool".*
    sync
    t0=$(now)
    "run_$tool"
    t1=$(now)
    t=$(echo "$t1 - $t0" | bc)
    times[$tool]+="$t "
    printf 'round %d %-10s %6.3f s  %7.1f frames/s\n' "$round" "$tool" "$t" "$(echo "$frames / $t" | bc -l)"
  done
done
/usr/bin/python3 "$repo_dir/tests/e2e/avi_readers.py" "$work/orvika.avi" --finished --min $frames --max $frames \
  >/dev/null || { echo "compare: orvika.avi does not hold $frames frames that every reader reads" >&2; exit 1; }
rm -rf "$work"

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | sed -n "$(( (rounds + 1) / 2 ))p"; }
declare -A fps
echo
echo "medians of $rounds rounds, $frames frames of 320x240x24 ($(nproc) cores, $(uname -r), $(date -u +%F))"
for tool in "${tools[@]}"; do
  m=$(median "${times[$tool]}")
  fps[$tool]=$(echo "$frames / $m" | bc -l)
  printf '  %-10s %6.3f s  %7.1f frames/s\n' "$tool" "$m" "${fps[$tool]}"
done
ratio() { echo "${fps[orvika]} / ${fps[$1]}" | bc -l; }
printf 'orvika / gstreamer: %.2fx   orvika / ffmpeg: %.2fx   orvika / dd: %.0f%%\n' \
  "$(ratio gstreamer)" "$(ratio ffmpeg)" "$(echo "100 * $(ratio dd)" | bc -l)"
