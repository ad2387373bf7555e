#!/usr/bin/env bash
# A camera that goes away during a recording session: a moving test source
# that ends after 20 frames (end of stream), and one that fails after 20
# (a GStreamer error). A description cannot end in caps, hence the identity. The session must go on showing and recording the last
# frame (the later frames are the same picture, only the stamp changes), the
# program must answer Stop and EXIT with status 0, and the file must be read
# whole by ffprobe, ffmpeg, GStreamer and OpenCV.
# Usage: lost_camera.sh PATH/TO/orvika [rounds]   (1 round of both unless given)
source "$(dirname "$0")/../e2e/lib.bash"
rounds="${2:-1}"
sources=(
  "end of stream|videotestsrc is-live=true pattern=ball num-buffers=20 ! video/x-raw,framerate=30/1 ! identity"
  "error|videotestsrc is-live=true pattern=ball ! video/x-raw,framerate=30/1 ! identity error-after=20"
)
failed=0
for round in $(seq "$rounds"); do
  for entry in "${sources[@]}"; do
    name="${entry%%|*}"
    export ORVIKA_CAMERA="${entry#*|}"
    rm -f Test.avi
    start_app
    keys space                     # Start; the camera is gone after ~0.7 s
    sleep 4
    alive=yes; kill -0 "$app_pid" 2>/dev/null || alive=no
    keys space                     # Stop
    sleep 0.5
    keys Tab space                 # EXIT
    wait_app
    echo "round $round, camera lost by $name: still running 4 s after Start: $alive, exit status $app_status"
    ok=yes
    [ "$alive" = yes ] && [ "$app_status" = 0 ] || ok=no
    readers Test.avi --finished --min 9 --still-end 8 || ok=no
    [ "$ok" = yes ] || failed=$((failed + 1))
  done
done
echo "lost camera: $(( rounds * ${#sources[@]} - failed )) of $(( rounds * ${#sources[@]} )) cases passed"
[ "$failed" = 0 ]
