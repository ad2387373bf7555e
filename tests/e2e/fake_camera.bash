# The fake V4L2 camera (tests/support/v4l2_camera) under the program, for the
# scripts that source lib.bash: `fake_camera /dev/videoN` makes $orvika a
# wrapper that runs the program with the camera preloaded, so that only the
# program loads it (not the tee beside it, nor xdotool or the readers). The
# camera is set up with the FAKE_V4L2_* variables the script exports; its
# state file is $fake_state. FAKE_V4L2_LIBRARY names the library (the test
# build sets it); without it the script is skipped (77). The camera lives in
# the process it is preloaded into, its state file in the script's folder:
# scripts running side by side may claim the same device number, and a real
# camera at that number is not touched.
# A program built with ASan or TSan has the sanitizer's runtime preloaded
# before the camera: the runtime must come first in the library order, and
# the camera's calls then pass through its interceptors as every other call
# does.

fake_state="$work/fake-camera.state"

fake_camera() { # $1: the device path the camera claims
  local library="${FAKE_V4L2_LIBRARY:-}" sanitizer preload
  if [ -z "$library" ] || [ ! -f "$library" ]; then
    skip "no fake camera library (FAKE_V4L2_LIBRARY=$library)"
  fi
  gst-inspect-1.0 v4l2src >/dev/null 2>&1 || skip "GStreamer's v4l2src is not installed"
  sanitizer=$(ldd "$orvika" | awk '/lib[at]san\.so/ { print $3 }')
  preload="${sanitizer:+$sanitizer }$(realpath "$library")"
  export FAKE_V4L2_DEVICE="$1" FAKE_V4L2_STATE="$fake_state" ORVIKA_CAMERA="$1"
  printf '#!/bin/sh\nLD_PRELOAD="%s" exec "%s" "$@"\n' "$preload" "$orvika" >"$work/orvika-on-fake-camera"
  chmod +x "$work/orvika-on-fake-camera"
  orvika_binary="$orvika" # the program itself, which the wrapper runs
  orvika="$work/orvika-on-fake-camera"
}

# What the fake's state file says of one key (a control, format, frames ...).
fake_says() {
  sed -n "s/^$1=//p" "$fake_state" 2>/dev/null
}

# Whether the fake's state file says $2 of the key $1 (for wait_until).
fake_is() {
  [ "$(fake_says "$1")" = "$2" ]
}

# The recording's frames, judged: every one shows the fake's bars upright
# (white on the left, blue on the right, dark below), and the block in the
# dark band moves, so the pictures are the camera's live frames. Only the
# first frames may be the white of no picture yet: ticks that came before
# the camera's first frame (a loaded machine starts a camera slowly).
fake_pictures_upright() {
  ffmpeg -v error -i Test.avi -f rawvideo -pix_fmt bgr24 - | /usr/bin/python3 -c '
import sys
data = sys.stdin.buffer.read()
size = 320 * 240 * 3
frames = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
def px(f, x, y):
    return f[(y * 320 + x) * 3:(y * 320 + x) * 3 + 3]
blank = (255, 255, 255)
waiting = 0
while waiting < len(frames) and all(tuple(px(frames[waiting], x, y)) == blank for x, y in ((20, 60), (300, 60), (20, 225))):
    waiting += 1
if waiting:
    print(f"{waiting} frames before the first from the camera")
frames = frames[waiting:]
blocks = set()
for n, f in enumerate(frames, waiting):
    white, blue, below = px(f, 20, 60), px(f, 300, 60), px(f, 20, 225)
    if min(white) < 150 or not (blue[0] > 150 and blue[1] < 60 and blue[2] < 60) or max(below) > 60:
        sys.exit(f"frame {n}: not the camera bars upright: {tuple(white)} {tuple(blue)} {tuple(below)}")
    row = [sum(px(f, x, 195)) for x in range(320)]
    blocks.add(max(range(320), key=row.__getitem__) // 20)
if len(frames) < 3 or len(blocks) < 2:
    sys.exit(f"{len(frames)} frames, the block seen at {sorted(blocks)}: not live pictures")
'
}

# The lines the program said about its cameras, from a log of what it printed
# ($1). Qt puts the logging category in front of them: "orvika.capture: ".
camera_problems() {
  grep -E '^(orvika\.capture: )?orvika: ' "$1" | sed 's/^orvika\.capture: //' || true
}
