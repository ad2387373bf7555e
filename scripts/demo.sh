#!/usr/bin/env bash
# The scripted demo, in a display of its own (Xvfb) with the test camera:
# start a session, let it run about 5 s, take a screenshot of the window
# mid-session, stop, EXIT. Test.avi and the screenshot (orvika-demo.png) are
# left in the folder the demo was started in, where the program runs, so that
# an earlier Test.avi there is kept aside as any start keeps it; then what
# ffprobe says of Test.avi.
# Usage: scripts/demo.sh PATH/TO/orvika
source "$(dirname "$0")/../tests/e2e/lib.bash"
shot="$start_dir/orvika-demo.png"

cd "$start_dir"
start_app
echo "demo: Start (space on the focused Start button)"
keys space
sleep 2.5
import -window "$window" "$shot"
sleep 2.5
echo "demo: Stop"
keys space
sleep 0.5
echo "demo: EXIT (Tab to the EXIT button, space)"
keys Tab space
wait_app
echo "demo: orvika exited with status $app_status"
echo
echo "demo: ffprobe of $PWD/Test.avi:"
ffprobe -v error -count_frames -show_entries \
  stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,nb_read_frames:format=duration,size \
  -of default=noprint_wrappers=1 Test.avi
echo
echo "demo: screenshot taken mid-session: $shot"
[ "$app_status" = 0 ]
