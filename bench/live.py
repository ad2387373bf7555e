#!/usr/bin/python3
"""The real program at work, beside the tools people would use instead.

Runs inside a display (bench/live.sh starts Xvfb). Measures:
  - Orvika with the test camera: exec to the window shown; CPU while idle
    (10 s) and during a recorded session (20 s); peak RSS. Then, in a second
    run with the message trace on, the delay from a click (a key press on the
    focused control, sent with xdotool) to its handler during a session.
  - ffmpeg and GStreamer doing the live job: a 30 fps source paced in real
    time, one stamped frame per 300 ms, written as raw AVI, for 20 s.
CPU is the process's own time (all its threads, /proc/PID/task/*/schedstat)
over wall time, in percent of one core.

Usage: live.py ORVIKA_BINARY WORK_DIR [ROUNDS]   (3 rounds unless given)
"""
import os
import statistics
import subprocess
import sys
import time

from Xlib import X, display

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import avi_readers  # noqa: E402 (found through the path above)

TITLE = "Orvika By Tollan"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CLICK = 0x8001  # the toolkit's click message


def cpu_seconds(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def cpu_percent(pid, seconds):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(pid), time.monotonic()
    return 100.0 * (c1 - c0) / (t1 - t0)


def shown_window(dpy):
    for w in dpy.screen().root.query_tree().children:
        try:
            if w.get_wm_name() == TITLE and w.get_attributes().map_state == X.IsViewable:
                return w.id
        except Exception:
            pass  # a window that went away while we looked
    return None


def wait_window(dpy, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        window = shown_window(dpy)
        if window:
            return window
        time.sleep(0.002)
    sys.exit(f"live: no window within {limit} s")


def keys(*names, delay=60):
    subprocess.run(["xdotool", "key", "--delay", str(delay), *names], check=True)


def monotonic_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def traced_clicks(trace_path, sent_times):
    """For each key sent: (post - sent, dispatch - post, dispatch - sent) in ms."""
    events = []
    with open(trace_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4 and parts[0] == "orvika-trace" and int(parts[2], 16) == CLICK:
                events.append((parts[1], int(parts[3])))
    result = []
    for sent in sent_times:
        post = next((t for e, t in events if e == "post" and t >= sent), None)
        handled = next((t for e, t in events if e == "dispatch" and post is not None and t >= post), None)
        if post is None or handled is None:
            sys.exit("live: a click did not reach its handler")
        result.append(((post - sent) / 1000, (handled - post) / 1000, (handled - sent) / 1000))
    return result


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def frames_in(path):
    return avi_readers.number(avi_readers.probe(path), "nb_read_frames")


def launch(binary, work, dpy, trace):
    """Starts the program in `work`; returns it and the seconds from exec to its window shown."""
    env = dict(os.environ, ORVIKA_CAMERA="test")
    if trace:
        env["ORVIKA_TRACE_MESSAGES"] = "1"
    err = open(os.path.join(work, "trace.txt"), "w") if trace else subprocess.DEVNULL
    t0 = time.monotonic()
    app = subprocess.Popen([binary], cwd=work, env=env, stderr=err)
    if trace:
        err.close()
    window = wait_window(dpy, 10)
    shown = time.monotonic() - t0
    subprocess.run(["xdotool", "windowfocus", str(window)], check=True)
    time.sleep(1)
    return app, shown


def run_orvika(binary, work):
    """Two runs of the program: the figures, then the clicks. The message
    trace the click timings need writes to stderr, so it stays off while
    the CPU is measured."""
    dpy = display.Display()
    app, shown = launch(binary, work, dpy, trace=False)
    idle = cpu_percent(app.pid, 10)
    keys("space")                          # Start
    time.sleep(1)
    session = cpu_percent(app.pid, 20)
    keys("space")                          # Stop
    time.sleep(0.5)
    rss = peak_rss_mb(app.pid)
    keys("Tab", "space")                   # EXIT
    status = app.wait(timeout=10)
    frames = frames_in(os.path.join(work, "Test.avi"))

    app, _ = launch(binary, work, dpy, trace=True)
    keys("space")                          # Start
    time.sleep(1)
    keys("Tab", "Tab")                     # to the Color check box
    time.sleep(0.5)
    sent = []
    for _ in range(10):                    # toggles, an even number
        sent.append(monotonic_us())
        keys("space", delay=0)
        time.sleep(0.5)
    keys("shift+Tab", "shift+Tab")         # back to Start/Stop
    time.sleep(0.5)
    sent.append(monotonic_us())
    keys("space", delay=0)                 # Stop
    time.sleep(0.5)
    rss = max(rss, peak_rss_mb(app.pid))
    keys("Tab", "space")                   # EXIT
    click_status = app.wait(timeout=10)
    clicks = traced_clicks(os.path.join(work, "trace.txt"), sent)
    return {"shown": shown, "idle": idle, "session": session, "clicks": clicks, "rss": rss,
            "status": f"{status}/{click_status}", "frames": frames}


def run_tool(command, out):
    tool = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    time.sleep(1)                          # past start-up, as for Orvika's session
    percent = cpu_percent(tool.pid, 18)
    status = tool.wait(timeout=30)
    if status != 0:
        sys.exit(f"live: {command[0]} failed with status {status}")
    return percent, frames_in(out)


def ffmpeg_live(work):
    out = os.path.join(work, "ffmpeg.avi")
    stamp = f"drawtext=fontfile={FONT}:fontsize=11:fontcolor=blue:x=10:y=10:" \
            "text='%{localtime\\:%H\\\\\\:%M\\\\\\:%S} Frame >%{frame_num}'"
    return run_tool(["ffmpeg", "-v", "error", "-y", "-re", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30",
                     "-vf", "fps=10/3," + stamp, "-t", "20", "-c:v", "rawvideo", "-pix_fmt", "bgr24", out], out)


def gstreamer_live(work):
    out = os.path.join(work, "gstreamer.avi")
    pipeline = ("videotestsrc is-live=true num-buffers=600 ! video/x-raw,width=320,height=240,framerate=30/1 "
                "! videorate drop-only=true ! video/x-raw,framerate=10/3 ! clockoverlay ! videoconvert "
                f"! video/x-raw,format=BGR ! avimux ! filesink location={out}")
    return run_tool(["gst-launch-1.0", "-q", "-e", *pipeline.split()], out)


def figures(values, unit="%", digits=3):
    """The median, then every round's value in the order they ran."""
    rounds = ", ".join(f"{v:.{digits}f}" for v in values)
    return f"{statistics.median(values):6.{digits}f}{unit} (rounds: {rounds})"


def main():
    binary, work = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    load = os.getloadavg()[0]
    runs, ff, gst = [], [], []
    # The three take turns, so that a slow spell of the machine falls on
    # all of them rather than on one.
    for _ in range(rounds):
        runs.append(run_orvika(binary, work))
        ff.append(ffmpeg_live(work))
        gst.append(gstreamer_live(work))

    clicks = [c for o in runs for c in o["clicks"]]
    post_to_handler = [c[1] for c in clicks]
    key_to_handler = [c[2] for c in clicks]
    print(f"live: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {os.cpu_count()} cores, "
          f"load {load:.2f} at start, {os.uname().release}; medians of {rounds} rounds, taking turns")
    print(f"  {'orvika idle, 10 s':34} {figures([o['idle'] for o in runs])} of one core")
    print(f"  {'orvika session, 20 s':34} {figures([o['session'] for o in runs])} of one core   "
          f"(frames recorded: {', '.join(str(o['frames']) for o in runs)})")
    print(f"  {'ffmpeg live equivalent, 18 s':34} {figures([f[0] for f in ff])} of one core   "
          f"(frames: {', '.join(str(f[1]) for f in ff)})")
    print(f"  {'GStreamer live equivalent, 18 s':34} {figures([g[0] for g in gst])} of one core   "
          f"(frames: {', '.join(str(g[1]) for g in gst)})")
    print(f"  {'exec to window shown':34} {figures([o['shown'] for o in runs], ' s')}")
    print(f"  {'click: posted to handler':34} median {statistics.median(post_to_handler):.2f} ms, "
          f"max {max(post_to_handler):.2f} ms ({len(post_to_handler)} clicks)")
    print(f"  {'click: key sent to handler':34} median {statistics.median(key_to_handler):.2f} ms, "
          f"max {max(key_to_handler):.2f} ms (xdotool's start included)")
    print(f"  {'peak RSS':34} {max(o['rss'] for o in runs):6.1f} MB (the largest of the rounds)")
    print(f"  {'exit status (figures/clicks run)':34} {', '.join(str(o['status']) for o in runs)}")


main()
