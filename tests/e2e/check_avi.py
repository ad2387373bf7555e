#!/usr/bin/python3
"""Judges a Test.avi recorded from the test camera with the readers people use.

Usage: check_avi.py FILE [--grey-after] [--min N] [--max N]
Prints what it found; exits non-zero on the first failed check.
"""
import json
import subprocess
import sys
import tempfile

W, H = 320, 240
FRAME = W * H * 3
STAMP = (10, 8, 240, 26)  # x0, y0, x1, y1 of the area the time stamp may touch


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def ffprobe(path):
    out = run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
               "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,nb_read_frames",
               "-of", "json", path])
    streams = json.loads(out)["streams"]
    if len(streams) != 1:
        fail(f"expected one video stream, ffprobe saw {len(streams)}")
    return streams[0]


def gstreamer_frames(path):
    with tempfile.NamedTemporaryFile(suffix=".raw") as raw:
        run(["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "avidemux", "!", "videoconvert", "!",
             "video/x-raw,format=BGR", "!", "filesink", f"location={raw.name}"])
        data = open(raw.name, "rb").read()
    if len(data) % FRAME:
        fail(f"GStreamer delivered {len(data)} bytes, not whole frames")
    return len(data) // FRAME


def ffmpeg_frames(path):
    data = run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"])
    if len(data) % FRAME:
        fail(f"ffmpeg decoded {len(data)} bytes, not whole frames")
    return [data[i:i + FRAME] for i in range(0, len(data), FRAME)]


def px(frame, x, y):
    i = (y * W + x) * 3
    return tuple(frame[i:i + 3])  # blue, green, red; rows top-down


def in_stamp(x, y):
    return STAMP[0] <= x < STAMP[2] and STAMP[1] <= y < STAMP[3]


def stamp_pixels(frame):
    return sum(1 for y in range(STAMP[1], STAMP[3]) for x in range(STAMP[0], STAMP[2])
               if px(frame, x, y) == (255, 0, 0))


def stamp_area(frame):
    return bytes(b for y in range(STAMP[1], STAMP[3]) for b in frame[(y * W + STAMP[0]) * 3:(y * W + STAMP[2]) * 3])


def is_grey(frame):
    for y in range(0, H, 3):
        for x in range(0, W, 3):
            if in_stamp(x, y):
                continue
            b, g, r = px(frame, x, y)
            if not (b == g == r):
                return False
    return True


def shows_bars_upright(frame):
    b, g, r = px(frame, 20, 60)      # first bar: white
    if min(b, g, r) < 200:
        return False
    b, g, r = px(frame, 300, 60)     # last bar: blue
    if not (b > 200 and g < 60 and r < 60):
        return False
    b, g, r = px(frame, 20, 225)     # below the bars on the left: dark blue
    return 90 < b < 170 and g < 50 and r < 50


def shows_grey_bars_upright(frame):
    first = px(frame, 20, 60)[1]
    last = px(frame, 300, 60)[1]
    bottom = px(frame, 20, 225)[1]
    below_white = px(frame, 100, 225)[1]
    return first > 200 and last < 60 and bottom < 50 and below_white > 200


def main():
    path = sys.argv[1]
    grey_after = "--grey-after" in sys.argv
    lo = int(sys.argv[sys.argv.index("--min") + 1]) if "--min" in sys.argv else 1
    hi = int(sys.argv[sys.argv.index("--max") + 1]) if "--max" in sys.argv else 10 ** 6

    s = ffprobe(path)
    print("ffprobe:", s)
    if (s["codec_name"], s["pix_fmt"], s["width"], s["height"], s["r_frame_rate"]) != ("rawvideo", "bgr24", W, H, "20/1"):
        fail("unexpected stream description")
    header, counted = int(s["nb_frames"]), int(s["nb_read_frames"])
    gst = gstreamer_frames(path)
    frames = ffmpeg_frames(path)
    print(f"frames: header {header}, ffprobe counted {counted}, GStreamer {gst}, ffmpeg decoded {len(frames)}")
    if not (header == counted == gst == len(frames)):
        fail("the readers disagree on the number of frames")
    if not lo <= header <= hi:
        fail(f"expected between {lo} and {hi} frames")

    modes = []
    for n, frame in enumerate(frames):
        if stamp_pixels(frame) < 15:
            fail(f"frame {n}: no blue (0, 0, 255) stamp near (10, 10)")
        grey = is_grey(frame)
        if not (shows_grey_bars_upright(frame) if grey else shows_bars_upright(frame)):
            fail(f"frame {n}: the test camera's bars are not there, upright")
        modes.append("grey" if grey else "colour")
        if n and stamp_area(frame) == stamp_area(frames[n - 1]):
            fail(f"frame {n}: the stamp did not change from the frame before")
    print("modes:", " ".join(modes))
    if grey_after:
        if modes[0] != "colour" or modes[-1] != "grey" or modes != sorted(modes, key=lambda m: m == "grey"):
            fail("expected colour frames, then grey frames after the check box was cleared")
    elif "grey" in modes:
        fail("unexpected grey frames")
    print("OK")


main()
