#!/usr/bin/env bash
# A recording past 4.5 GB through the real recorder, then read whole by
# ffprobe (-count_frames), ffmpeg and GStreamer. Not part of CI: it writes
# about 4.6 GB and reads it four times.
# Usage: bench/avi_big_file.sh <build dir> [work dir] [frames]
set -euo pipefail

build=${1:?usage: $0 <build dir> [work dir] [frames]}
work=${2:-$build/avi_big_file}
frames=${3:-20000} # 20000 x 230,408 bytes: about 4.6 GB
tool=$build/bench/avi_big_file
mkdir -p "$work"
file=$work/big.avi
trap 'rm -f "$file" "$work/last.bgr" "$work/decoded-last.bgr"' EXIT

elapsed() { local t0=$1; echo "$(( $(date +%s) - t0 )) s"; }

t0=$(date +%s)
"$tool" "$file" "$frames" "$work/last.bgr"
echo "file: $(stat -c %s "$file") bytes; written in $(elapsed "$t0")"
# The top-level RIFF chunks, walked by their sizes.
python3 - "$file" <<'PY'
import struct, sys
with open(sys.argv[1], 'rb') as f:
    kinds, offset = [], 0
    while True:
        f.seek(offset)
        head = f.read(12)
        if len(head) < 12:
            break
        code, size, form = struct.unpack('<4sI4s', head)
        kinds.append(form.decode())
        offset += 8 + size + (size & 1)
print("RIFF segments: %d (%s first, %d AVIX)" % (len(kinds), kinds[0], kinds.count('AVIX')))
PY

t0=$(date +%s)
probe=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,nb_read_frames,duration \
    -of default=noprint_wrappers=1 "$file")
echo "ffprobe ($(elapsed "$t0")):" $probe

t0=$(date +%s)
ffmpeg_frames=$(ffmpeg -nostdin -v error -i "$file" -f framemd5 - | grep -vc '^#')
echo "ffmpeg decoded: $ffmpeg_frames frames ($(elapsed "$t0"))"
ffmpeg -nostdin -v error -i "$file" -vf "select=eq(n\,$((frames - 1)))" -vsync 0 -f rawvideo -pix_fmt bgr24 \
    "$work/decoded-last.bgr"
if cmp -s "$work/last.bgr" "$work/decoded-last.bgr"; then
    echo "ffmpeg: last frame identical to the one handed over"
else
    echo "ffmpeg: last frame DIFFERS"
fi

t0=$(date +%s)
gst_frames=$(gst-launch-1.0 -v filesrc location="$file" ! avidemux ! fakesink silent=false 2>&1 \
    | grep -c 'chain')
echo "GStreamer avidemux: $gst_frames buffers ($(elapsed "$t0"))"

nb_frames=$(sed -n 's/.*nb_frames=\([0-9]*\).*/\1/p' <<<"$probe" | head -1)
nb_read=$(sed -n 's/.*nb_read_frames=\([0-9]*\).*/\1/p' <<<"$probe" | head -1)
status=0
for n in "$nb_frames" "$nb_read" "$ffmpeg_frames" "$gst_frames"; do
    [[ "$n" == "$frames" ]] || status=1
done
echo "expected $frames frames everywhere: $([[ $status == 0 ]] && echo yes || echo NO)"
exit $status
