#!/usr/bin/env bash
# A camera that goes away during a recording session: a moving test source
# that ends after 20 frames (end of stream), and one that fails after 20
# (a GStreamer error). The session must go on showing and recording the last
# frame (the later frames are the same picture, only the stamp changes), the
# program must answer Stop and EXIT with status 0, and the file must be read
# whole by ffprobe, ffmpeg, GStreamer and OpenCV.
# Usage: bench/lost_camera.sh [build dir]
source "$(dirname "$0")/reliability_lib.bash"
sources=(
  "end of stream|videotestsrc is-live=true pattern=ball num-buffers=20 ! video/x-raw,framerate=30/1"
  "error|videotestsrc is-live=true pattern=ball ! video/x-raw,framerate=30/1 ! identity error-after=20"
)
# Frames after the camera went: equal to the last one outside the stamp.
tail_check() {
  /usr/bin/python3 - "$1" <<'PY'
import subprocess, sys
W, H = 320, 240
FRAME = W * H * 3
data = subprocess.run(["ffmpeg", "-v", "error", "-i", sys.argv[1], "-f", "rawvideo", "-pix_fmt", "bgr24", "-"],
                      check=True, capture_output=True).stdout
frames = [data[i:i + FRAME] for i in range(0, len(data), FRAME)]
def outside_stamp(f):
    return b"".join(f[y * W * 3:(y + 1) * W * 3] for y in range(H) if not 5 <= y < 30)
last = outside_stamp(frames[-1])
still = 0
for f in reversed(frames):
    if outside_stamp(f) != last:
        break
    still += 1
moving = len(frames) - still
print(f"{len(frames)} frames: {moving} while the camera ran, then {still} of its last picture")
sys.exit(0 if still >= 8 and frames[-1] != frames[-2] else 1)
PY
}
failed=0
for entry in "${sources[@]}"; do
  name="${entry%%|*}"
  export ORVIKA_CAMERA="${entry#*|}"
  work="$(mktemp -d)"
  cd "$work"
  start_app
  keys space                       # Start; the camera is gone after ~0.7 s
  sleep 4
  alive=yes; kill -0 "$app_pid" 2>/dev/null || alive=no
  keys space                       # Stop
  sleep 0.5
  keys Tab space                   # EXIT
  wait_app
  echo "camera lost by $name: still running 4 s after Start: $alive, exit status $app_status"
  ok=yes
  [ "$alive" = yes ] && [ "$app_status" = 0 ] || ok=no
  readers Test.avi --finished || ok=no
  tail_check Test.avi || ok=no
  [ "$ok" = yes ] || failed=$((failed + 1))
  cd /; rm -rf "$work"
done
echo "lost camera: $(( ${#sources[@]} - failed )) of ${#sources[@]} cases passed"
[ "$failed" = 0 ]
