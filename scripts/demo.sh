#!/usr/bin/env bash
# The scripted demo, run inside a display (Xvfb): start a session, let it run
# about 5 s, take a screenshot mid-session, stop, EXIT. Then show what
# ffprobe says of Test.avi.
set -euo pipefail
orvika="$1"
shot="$PWD/orvika-demo.png"
export ORVIKA_CAMERA=test

rm -f Test.avi
"$orvika" &
pid=$!
win=""
for _ in $(seq 50); do
  win=$(xdotool search --name "Orvika By Tollan" 2>/dev/null | head -n1) && [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then
  echo "demo: the window did not appear" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 0.5
echo "demo: Start (space on the focused Start button)"
xdotool key space
sleep 2.5
import -window root "$shot"
sleep 2.5
echo "demo: Stop"
xdotool key space
sleep 0.5
echo "demo: EXIT (Tab to the EXIT button, space)"
xdotool key Tab space
status=0
wait "$pid" || status=$?
echo "demo: orvika exited with status $status"
echo
echo "demo: ffprobe of $PWD/Test.avi:"
ffprobe -v error -count_frames -show_entries \
  stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,nb_read_frames:format=duration,size \
  -of default=noprint_wrappers=1 Test.avi
echo
echo "demo: screenshot taken mid-session: $shot"
