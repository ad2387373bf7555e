#!/usr/bin/python3
"""What the AVI readers people use find in a recording of 320x240 24-bit
frames at 20 frames a second, and whether that is what the file holds.

Counts, for one file:
  whole   the full-size '00db' chunks within the sizes the file declares, by
          walking its RIFF lists (the truth the readers are judged against);
          "+N": whole frames written past those sizes, which a reader may or
          may not take (a writer stopped before it brought the sizes up to date)
  header  ffprobe's nb_frames: what the headers say
  ffprobe ffprobe -count_frames
  ffmpeg  frames decoded by ffmpeg
  gst     frames GStreamer's avidemux delivers
  opencv  frames OpenCV's VideoCapture reads
and whether the file was finished (idx1 or OpenDML indexes written, RIFF sizes
matching the file).

Usage: avi_readers.py FILE [--finished] [--tolerance N] [--min N] [--max N]
                           [--test-camera [--grey-after]] [--still-end N]
                           [--came-back N] [--moving-end N]
  --finished     the file must be finished
  --tolerance N  the header may be off by N frames (default 0)
  --min, --max   the whole frames the file must hold
  --test-camera  every frame shows the test camera's colour bars upright,
                 stamped in blue, the stamp changing from frame to frame;
                 in colour, or with --grey-after in colour and then in grey
  --still-end N  the camera went away: at least the last N frames show its
                 last picture, only their stamps change
  --came-back N  the camera went away and came back: the picture changed from
                 frame to frame, then at least N frames show one picture (only
                 their stamps change), then it changes from frame to frame again
  --moving-end N the camera's live picture ends the recording: of the last N
                 frames, at least half show a picture other than the frame
                 before's (a camera's last picture, only restamped, changes
                 in none)
A picture check fails on a recording with fewer decoded frames than it needs to
tell (--test-camera 2, --still-end N+1, --came-back N+4, --moving-end N+1).
Prints one line of counts, then what failed; exits 1 when a check fails.
"""
import json
import os
import struct
import subprocess
import sys

os.environ.setdefault("OPENCV_LOG_LEVEL", "OFF")
import cv2  # noqa: E402 (after its log level is set)

W, H = 320, 240
FRAME = W * H * 3
STAMP = (10, 8, 240, 26)  # x0, y0, x1, y1 of the area the time stamp may touch
DESCRIPTION = {"codec_name": "rawvideo", "pix_fmt": "bgr24", "width": W, "height": H, "r_frame_rate": "20/1"}


def walk(path):
    """(whole frames inside the declared movi sizes, whole frames written past
    them, finished) by reading the chunk headers only."""
    whole = 0
    beyond = 0
    finished = True
    with open(path, "rb") as f:
        f.seek(0, 2)
        size = f.tell()
        at = 0
        riffs = 0
        while at + 12 <= size:
            f.seek(at)
            tag, length, form = struct.unpack("<4sI4s", f.read(12))
            if tag != b"RIFF" or length == 0:
                finished = False
                break
            riffs += 1
            end = min(at + 8 + length, size)
            if at + 8 + length > size:
                finished = False
            has_index = False
            inner = at + 12
            while inner + 8 <= end:
                f.seek(inner)
                ctag, clen = struct.unpack("<4sI", f.read(8))
                if ctag == b"LIST":
                    kind = f.read(4)
                    if kind == b"movi":
                        declared = inner + 8 + clen if clen else inner + 12
                        inside, present = count_movi(f, inner + 12, declared, size)
                        whole += inside
                        beyond += present - inside
                        if clen == 0 or declared > size:
                            finished = False
                elif ctag == b"idx1":
                    has_index = True
                inner += 8 + clen + (clen & 1)
            if form == b"AVI " and not has_index:
                finished = False
            at = at + 8 + length + (length & 1)
        if at != size:
            finished = False
    return whole, beyond, finished and riffs > 0


def count_movi(f, start, declared_end, size):
    """Full-size frames that end within the declared list, and those that end
    within the file (a writer stopped between a frame and the update of the
    sizes leaves one past the declared end)."""
    inside = present = 0
    at = start
    while at + 8 <= size:
        f.seek(at)
        tag, length = struct.unpack("<4sI", f.read(8))
        if tag not in (b"00db", b"ix00", b"JUNK") or at + 8 + length > size:
            break  # past the last chunk, or one cut short
        if tag == b"00db" and length == FRAME:
            present += 1
            inside += at + 8 + length <= declared_end
        at += 8 + length + (length & 1)
    return inside, present


def probe(path):
    """ffprobe's view of the video stream, frames counted by reading them;
    None when the file has no stream. A recording stopped before its first
    frame has none yet: the file opens, with nothing in it, and counts as
    {"nb_frames": 0, "nb_read_frames": 0}."""
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,nb_read_frames",
                          "-of", "json", path], capture_output=True, text=True).stdout
    streams = json.loads(out or "{}").get("streams", [])
    if streams:
        return streams[0]
    opens = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=nb_streams", "-of", "csv=p=0", path],
                           capture_output=True, text=True)
    return {"nb_frames": 0, "nb_read_frames": 0} if opens.returncode == 0 and opens.stdout.strip() == "0" else None


def number(stream, key):
    try:
        return int(stream[key])
    except (TypeError, KeyError, ValueError):
        return -1


def piped_frames(command, path, keep=False):
    """The whole 320x240 BGR frames a command writes to its standard output:
    their number, or with keep the frames themselves; -1 (None with keep)
    when it writes a piece of a frame or has not ended in time (a file
    without a stream leaves GStreamer waiting for one). Reading takes well
    under a second per 100 MB."""
    total = 0
    kept = []
    limit = str(20 + os.path.getsize(path) // 100_000_000)
    with subprocess.Popen(["timeout", limit, *command], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as p:
        while chunk := p.stdout.read(1 << 20):
            total += len(chunk)
            if keep:
                kept.append(chunk)
        status = p.wait()
    if total % FRAME or status == 124:
        return None if keep else -1
    if keep:
        data = b"".join(kept)
        return [data[i:i + FRAME] for i in range(0, len(data), FRAME)]
    return total // FRAME


def ffmpeg_frames(path, keep=False):
    return piped_frames(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24",
                         "-"], path, keep)


def gstreamer_frames(path):
    return piped_frames(["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "avidemux", "!",
                         "videoconvert", "!", "video/x-raw,format=BGR", "!", "fdsink", "fd=1"], path)


def opencv_frames(path):
    capture = cv2.VideoCapture(path)
    if not capture.isOpened():
        return -1
    n = 0
    while True:
        ok, image = capture.read()
        if not ok:
            break
        if image.shape != (H, W, 3):
            return -1
        n += 1
    return n


# The pictures, as ffmpeg decodes them: top-down rows of blue, green, red.

def px(frame, x, y):
    i = (y * W + x) * 3
    return tuple(frame[i:i + 3])


def in_stamp(x, y):
    return STAMP[0] <= x < STAMP[2] and STAMP[1] <= y < STAMP[3]


def stamp_pixels(frame):
    return sum(1 for y in range(STAMP[1], STAMP[3]) for x in range(STAMP[0], STAMP[2])
               if px(frame, x, y) == (255, 0, 0))


def stamp_area(frame):
    return b"".join(frame[(y * W + STAMP[0]) * 3:(y * W + STAMP[2]) * 3] for y in range(STAMP[1], STAMP[3]))


def outside_stamp(frame):
    return b"".join(frame[(y * W + x0) * 3:(y * W + x1) * 3] for y in range(H)
                    for x0, x1 in (((0, STAMP[0]), (STAMP[2], W)) if STAMP[1] <= y < STAMP[3] else ((0, W),)))


def is_grey(frame):
    for y in range(0, H, 3):
        for x in range(0, W, 3):
            if in_stamp(x, y):
                continue
            b, g, r = px(frame, x, y)
            if not b == g == r:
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


def test_camera_failures(frames, grey_after):
    """What is wrong with the pictures of a recording of the test camera."""
    modes = []
    for n, frame in enumerate(frames):
        if stamp_pixels(frame) < 15:
            return [f"frame {n}: no blue (0, 0, 255) stamp near (10, 10)"]
        grey = is_grey(frame)
        if not (shows_grey_bars_upright(frame) if grey else shows_bars_upright(frame)):
            return [f"frame {n}: the test camera's bars are not there, upright"]
        modes.append("grey" if grey else "colour")
        if n and stamp_area(frame) == stamp_area(frames[n - 1]):
            return [f"frame {n}: the stamp did not change from the frame before"]
    print("pictures:", " ".join(modes))
    if grey_after:
        if not modes or modes[0] != "colour" or modes[-1] != "grey" or modes != sorted(modes, key=lambda m: m == "grey"):
            return ["expected colour frames, then grey frames after the check box was cleared"]
    elif "grey" in modes:
        return ["unexpected grey frames"]
    return []


def still_end_failures(frames, at_least):
    """What is wrong with a recording whose camera went away: its last
    picture, stamped anew, must fill at least the last `at_least` frames."""
    if len(frames) < 2:
        return [f"{len(frames)} frames"]
    last = outside_stamp(frames[-1])
    still = 0
    for frame in reversed(frames):
        if outside_stamp(frame) != last:
            break
        still += 1
    moving = len(frames) - still
    print(f"pictures: {moving} while the camera ran, then {still} of its last picture")
    failures = []
    if moving == 0:
        failures.append("no frame shows the camera running")
    if still < at_least:
        failures.append(f"only the last {still} frames show the camera's last picture")
    if stamp_area(frames[-1]) == stamp_area(frames[-2]):
        failures.append("the stamp stopped changing")
    return failures


def came_back_failures(frames, at_least):
    """What is wrong with a recording whose camera went away and came back:
    moving pictures, the longest run of one picture (at least `at_least`
    frames), moving pictures again. The camera's own picture must change from
    frame to frame (a moving block, snow) for this to tell."""
    pictures = [outside_stamp(frame) for frame in frames]
    best_start, best_length, start = 0, 0, 0
    for n in range(1, len(pictures) + 1):
        if n == len(pictures) or pictures[n] != pictures[start]:
            if n - start > best_length:
                best_start, best_length = start, n - start
            start = n
    before = pictures[:best_start + 1]
    after = pictures[best_start + best_length - 1:]
    changes_before = sum(a != b for a, b in zip(before, before[1:]))
    changes_after = sum(a != b for a, b in zip(after, after[1:]))
    print(f"pictures: {changes_before} changes, then {best_length} of one picture, then {changes_after} changes")
    failures = []
    if changes_before < 2:
        failures.append("the picture did not change before the camera went away")
    if best_length < at_least:
        failures.append(f"at most {best_length} frames show one picture")
    if changes_after < 2:
        failures.append("the picture did not change again after the camera came back")
    return failures


def moving_end_failures(frames, last):
    """What is wrong with a recording that must end with the camera's live
    picture: the last `last` frames show a picture that moves (the camera's
    own picture must change from frame to frame, a moving block, for this to
    tell)."""
    pictures = [outside_stamp(frame) for frame in frames[-(last + 1):]]
    changes = sum(a != b for a, b in zip(pictures, pictures[1:]))
    print(f"pictures: {changes} changes in the last {last} frames")
    if 2 * changes < last:
        return [f"the picture changed in only {changes} of the last {last} frames"]
    return []


def option(name, default):
    return int(sys.argv[sys.argv.index(name) + 1]) if name in sys.argv else default


def main():
    path = sys.argv[1]
    tolerance = option("--tolerance", 0)
    lo, hi = option("--min", 0), option("--max", 10 ** 9)
    still_end = option("--still-end", 0)
    came_back = option("--came-back", 0)
    moving_end = option("--moving-end", 0)
    test_camera = "--test-camera" in sys.argv
    pictures_needed = test_camera or still_end or came_back or moving_end

    whole, beyond, finished = walk(path)
    stream = probe(path)
    header, counted = number(stream, "nb_frames"), number(stream, "nb_read_frames")
    frames = ffmpeg_frames(path, keep=True) if pictures_needed else None
    readers = {"ffprobe": counted,
               "ffmpeg": (-1 if frames is None else len(frames)) if pictures_needed else ffmpeg_frames(path),
               "gst": gstreamer_frames(path), "opencv": opencv_frames(path)}
    failures = []
    for name, n in readers.items():
        # A file stopped before its first frame has no stream: a reader that
        # cannot open it loses nothing.
        if not whole <= n <= whole + beyond and not (whole == beyond == header == 0 and n == -1):
            failures.append(f"{name} read {n}")
    if abs(header - whole) > tolerance:
        failures.append(f"header says {header}")
    if stream and "codec_name" in stream and any(stream.get(k) != v for k, v in DESCRIPTION.items()):
        failures.append("stream " + ", ".join(f"{k} {stream.get(k)}" for k in DESCRIPTION))
    if "--finished" in sys.argv and not finished:
        failures.append("not finished")
    if not lo <= whole <= hi:
        failures.append(f"expected {lo} to {hi} whole frames")
    print(f"whole {whole:6d}{'+' + str(beyond) if beyond else '':3}  header {header:6d}  "
          + "  ".join(f"{k} {v:6d}" for k, v in readers.items())
          + f"  {'finished' if finished else 'unfinished'}  " + ("OK" if not failures else "FAIL: " + ", ".join(failures)))
    # The picture checks judge frames: a recording with fewer than they need
    # (none at all, or too few to show what they look for) fails them.
    if pictures_needed and not failures:
        needed = max(2 if test_camera else 0, still_end + 1, came_back + 4 if came_back else 0, moving_end + 1)
        pictures = []
        if frames is None or len(frames) < needed:
            pictures.append(f"{'no' if frames is None else len(frames)} decoded frames, the picture checks need {needed}")
        else:
            if test_camera:
                pictures += test_camera_failures(frames, "--grey-after" in sys.argv)
            if still_end:
                pictures += still_end_failures(frames, still_end)
            if came_back:
                pictures += came_back_failures(frames, came_back)
            if moving_end:
                pictures += moving_end_failures(frames, moving_end)
        for failure in pictures:
            print("FAIL:", failure)
        failures += pictures
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
