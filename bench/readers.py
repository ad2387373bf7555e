#!/usr/bin/python3
"""What the AVI readers people use find in a recording of 320x240 24-bit frames.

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

Usage: readers.py FILE [--tolerance N] [--finished]
Prints one line; exits 1 when a reader misses a whole frame or sees one too
many, when the header is off by more than the tolerance (default 0), or, with
--finished, when the file was not finished.
"""
import json
import os
import struct
import subprocess
import sys

os.environ.setdefault("OPENCV_LOG_LEVEL", "OFF")
import cv2  # noqa: E402 (after its log level is set)

FRAME = 320 * 240 * 3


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
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_frames,nb_read_frames", "-of", "json", path],
                         capture_output=True, text=True).stdout
    streams = json.loads(out or "{}").get("streams", [])
    if not streams:
        # A recording stopped before its first frame has no stream yet: the
        # file opens, with nothing in it.
        opens = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=nb_streams", "-of", "csv=p=0",
                                path], capture_output=True, text=True)
        return (0, 0) if opens.returncode == 0 and opens.stdout.strip() == "0" else (-1, -1)
    s = streams[0]
    return int(s.get("nb_frames", -1)), int(s.get("nb_read_frames", -1))


def piped_frames(command, path):
    """Whole 320x240 BGR frames a command writes to its standard output; -1
    when it writes a piece of a frame or has not ended in time (a file without
    a stream leaves GStreamer waiting for one). Reading takes well under a
    second per 100 MB."""
    total = 0
    limit = str(20 + os.path.getsize(path) // 100_000_000)
    with subprocess.Popen(["timeout", limit, *command], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as p:
        while chunk := p.stdout.read(1 << 20):
            total += len(chunk)
        status = p.wait()
    return total // FRAME if total % FRAME == 0 and status != 124 else -1


def ffmpeg_frames(path):
    return piped_frames(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"], path)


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
        if image.shape != (240, 320, 3):
            return -1
        n += 1
    return n


def main():
    path = sys.argv[1]
    tolerance = int(sys.argv[sys.argv.index("--tolerance") + 1]) if "--tolerance" in sys.argv else 0
    whole, beyond, finished = walk(path)
    header, counted = probe(path)
    readers = {"ffprobe": counted, "ffmpeg": ffmpeg_frames(path), "gst": gstreamer_frames(path),
               "opencv": opencv_frames(path)}
    verdict = []
    for name, n in readers.items():
        # A file stopped before its first frame has no stream: a reader that
        # cannot open it loses nothing.
        if not whole <= n <= whole + beyond and not (whole == beyond == header == 0 and n == -1):
            verdict.append(f"{name} read {n}")
    if abs(header - whole) > tolerance:
        verdict.append(f"header says {header}")
    if "--finished" in sys.argv and not finished:
        verdict.append("not finished")
    print(f"whole {whole:6d}{'+' + str(beyond) if beyond else '':3}  header {header:6d}  " + "  ".join(f"{k} {v:6d}" for k, v in readers.items())
          + f"  {'finished' if finished else 'unfinished'}  " + ("OK" if not verdict else "FAIL: " + ", ".join(verdict)))
    sys.exit(1 if verdict else 0)


main()
