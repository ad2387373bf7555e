#!/usr/bin/python3
"""The real program at work, beside the tools people would use instead.

Runs inside a display (bench/live.sh starts Xvfb). Measures:
  - Orvika with the test camera: exec to the window shown; CPU while idle
    (10 s) and during a recorded session (20 s); peak RSS. Then, in a second
    run with the message trace on, the delay from a click (a key press on the
    focused control, sent with xdotool) to its handler during a session.
  - ffmpeg and GStreamer doing the live job: a 30 fps source paced in real
    time, one stamped frame per 300 ms, written as raw AVI, for 20 s.
  - Camera-like sources (CAMERAS): Orvika recording a 20 s session from a
    GStreamer description (ORVIKA_CAMERA), against gst-launch-1.0 doing the
    same job from the same description (the mode Orvika opens, decode,
    scale, convert to 320x240 BGR, one stamped frame per 300 ms, raw AVI),
    and the source alone into a fakesink. The fake camera's own work (the
    MJPEG one encodes 30 JPEG frames a second) runs inside whichever process
    reads it, so it is part of all three figures alike.
  - V4L2 cameras: the tests' USB camera in user space (the library that
    FAKE_V4L2_LIBRARY names, preloaded) read through v4l2src, by Orvika
    (ORVIKA_CAMERA=the device path) and by gst-launch-1.0 doing the same job
    from the same device, with the same LD_PRELOAD. Its frames are made once
    and copied afterwards (JPEGs included), so the camera's share is a copy a
    frame. Left out when FAKE_V4L2_LIBRARY is not set.
CPU is the process's own time (all its threads, /proc/PID/task/*/schedstat)
over wall time, in percent of one core.

Usage: live.py [--cameras-only | --v4l2-only] ORVIKA_BINARY WORK_DIR [ROUNDS]   (3 rounds unless given)
"""
import os
import re
import shlex
import signal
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
    return sum(ns for _, ns in thread_times(pid).values()) / 1e9


def thread_times(pid):
    """{thread id: (name, nanoseconds on a CPU)} of the process's threads now."""
    times = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended meanwhile
        times[task] = ("main" if task == str(pid) else name, ns)
    return times


def cpu_by_thread(pid, seconds):
    """(percent of one core for the whole process, {thread name: percent}):
    threads that ended during the interval are not counted (their time is lost)."""
    before, t0 = thread_times(pid), time.monotonic()
    time.sleep(seconds)
    after, t1 = thread_times(pid), time.monotonic()
    threads = {}
    for task, (name, ns) in after.items():
        spent = ns - before.get(task, (name, 0))[1]
        threads[name] = threads.get(name, 0) + 100.0 * spent / 1e9 / (t1 - t0)
    return sum(threads.values()), threads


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
            if len(parts) == 4 and parts[0] == "orvika.win.trace:" and int(parts[2], 16) == CLICK:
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
        env["QT_LOGGING_RULES"] = "orvika.win.trace.debug=true"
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

# Fake cameras as GStreamer descriptions: each ends in caps, as a camera says
# its modes. `mode` is the one Orvika opens for its 320x240 frames at 30/s
# (checked against its capture log); the GStreamer equivalent is given the
# same, and the decoder Orvika places for it. `alone` ends the source alone.
CAMERAS = [
    {"name": "MJPEG 1280x720@30",
     "source": "videotestsrc is-live=true ! video/x-raw,width=1280,height=720,framerate=30/1 ! jpegenc "
               "! image/jpeg,width=1280,height=720,framerate=30/1",
     "mode": "image/jpeg,width=1280,height=720,framerate=30/1", "decoder": "jpegdec", "alone": "fakesink"},
    {"name": "raw, three modes",
     "source": 'videotestsrc is-live=true ! capsfilter caps="video/x-raw,width=1280,height=720,framerate=10/1; '
               'video/x-raw,width=640,height=480,framerate=30/1; video/x-raw,width=320,height=240,framerate=30/1"',
     "mode": "video/x-raw,width=320,height=240,framerate=30/1", "decoder": None,
     # in the pixel format the job takes it in, not whichever comes first
     "alone": "videoconvert ! video/x-raw,format=BGR ! fakesink"},
]
CAMERA_SECONDS = 20
FAKE_V4L2 = os.environ.get("FAKE_V4L2_LIBRARY")


def v4l2_camera(name, modes, mode, decoder):
    """The fake V4L2 camera offering `modes` (its FAKE_V4L2_MODES)."""
    device = "/dev/video60"
    return {"name": name, "source": f"v4l2src device={device}", "orvika": device, "mode": mode,
            "decoder": decoder, "alone": "fakesink",
            "env": {"LD_PRELOAD": FAKE_V4L2 or "", "FAKE_V4L2_DEVICE": device, "FAKE_V4L2_MODES": modes}}


V4L2_CAMERAS = [
    v4l2_camera("V4L2 YUYV 320x240@30", "YUYV:1280x720@10,640x480@30,320x240@30;MJPG:1280x720@30,1920x1080@30",
                "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", None),
    v4l2_camera("V4L2 MJPEG 1280x720@30", "MJPG:1280x720@30",
                "image/jpeg,width=1280,height=720,framerate=30/1", "jpegdec"),
] if FAKE_V4L2 else []


def opened_mode(log_path):
    """What the capture log says the program opened: "image/jpeg 1280x720 at 30/1"."""
    with open(log_path, errors="replace") as f:
        for line in f:
            if "opening" in line and " as " in line:
                caps = line.split(" as ", 1)[1]
                field = lambda name: re.search(name + r"=\(\w+\)([^,;\s]+)", caps)
                kind = re.search(r"(video/x-raw|image/[\w-]+|video/[\w-]+)", caps)
                if kind and field("width") and field("height") and field("framerate"):
                    return f"{kind[1]} {field('width')[1]}x{field('height')[1]} at {field('framerate')[1]}"
                return caps.strip()
    return "?"


def orvika_camera(binary, work, camera):
    """A recorded session of CAMERA_SECONDS from the camera; the program's CPU by thread."""
    for stale in ("Test.avi", "camera.txt"):
        if os.path.exists(os.path.join(work, stale)):
            os.remove(os.path.join(work, stale))
    dpy = display.Display()
    env = dict(os.environ, **camera.get("env", {}), ORVIKA_CAMERA=camera.get("orvika", camera["source"]),
               QT_LOGGING_RULES="orvika.capture.info=true")
    log_path = os.path.join(work, "camera.txt")
    with open(log_path, "w") as log:
        app = subprocess.Popen([binary], cwd=work, env=env, stderr=log)
    window = wait_window(dpy, 10)
    subprocess.run(["xdotool", "windowfocus", str(window)], check=True)
    time.sleep(1)
    keys("space")                          # Start
    time.sleep(1)
    percent, threads = cpu_by_thread(app.pid, CAMERA_SECONDS)
    keys("space")                          # Stop
    time.sleep(0.5)
    keys("Tab", "space")                   # EXIT
    status = app.wait(timeout=10)
    dpy.close()
    if status != 0:
        sys.exit(f"live: orvika with {camera['name']} exited with status {status}")
    return {"cpu": percent, "threads": threads, "frames": frames_in(os.path.join(work, "Test.avi")),
            "mode": opened_mode(log_path)}


def gst_camera(work, camera, job):
    """gst-launch-1.0 reading the camera: the live job when `job`, else the source alone into a fakesink."""
    out = os.path.join(work, "gstreamer-camera.avi")
    # A capsfilter for the mode, as in Orvika's pipeline: caps right after a
    # description's closing caps would not parse.
    pipeline = f"{camera['source']} ! capsfilter caps=\"{camera['mode']}\" ! "
    if job:
        pipeline += (f"{camera['decoder'] + ' ! ' if camera['decoder'] else ''}videoscale ! videoconvert "
                     "! video/x-raw,format=BGR,width=320,height=240 ! videorate drop-only=true "
                     "! video/x-raw,framerate=10/3 ! clockoverlay ! videoconvert ! video/x-raw,format=BGR "
                     f"! avimux ! filesink location={out}")
    else:
        pipeline += camera["alone"]
    # gst-launch-1.0 quotes each of its arguments, so they are split as a shell would.
    tool = subprocess.Popen(["gst-launch-1.0", "-q", "-e", *shlex.split(pipeline)], stdin=subprocess.DEVNULL,
                            env=dict(os.environ, **camera.get("env", {})))
    time.sleep(1)                          # past start-up, as for Orvika's session
    percent, threads = cpu_by_thread(tool.pid, CAMERA_SECONDS)
    tool.send_signal(signal.SIGINT)        # -e: the end of stream closes the file
    status = tool.wait(timeout=30)
    if status != 0:
        sys.exit(f"live: gst-launch-1.0 with {camera['name']} failed with status {status}")
    return {"cpu": percent, "threads": threads, "frames": frames_in(out) if job else "-"}


def camera_round(binary, work, turn, cameras):
    """One round of every camera: Orvika, GStreamer's job and the source alone, the
    first two swapping places from round to round."""
    results = {}
    for camera in cameras:
        if turn % 2 == 0:
            ours = orvika_camera(binary, work, camera)
            theirs = gst_camera(work, camera, job=True)
        else:
            theirs = gst_camera(work, camera, job=True)
            ours = orvika_camera(binary, work, camera)
        results[camera["name"]] = {"orvika": ours, "gst": theirs, "alone": gst_camera(work, camera, job=False)}
    return results


def busiest(threads_of_rounds, count=4):
    """The threads that took most, as medians over the rounds: "name 12.3%, …"."""
    names = {n for threads in threads_of_rounds for n in threads}
    medians = {n: statistics.median(t.get(n, 0.0) for t in threads_of_rounds) for n in names}
    top = sorted(medians.items(), key=lambda item: -item[1])[:count]
    return ", ".join(f"{n} {v:.1f}%" for n, v in top)


def print_cameras(cams, cameras):
    print(f"  cameras (ORVIKA_CAMERA = the description; {CAMERA_SECONDS} s of each; the fake camera's own work, "
          "e.g. jpegenc, is in every figure alike):")
    for camera in cameras:
        name = camera["name"]
        runs = [c[name] for c in cams]
        ours = [r["orvika"]["cpu"] for r in runs]
        theirs = [r["gst"]["cpu"] for r in runs]
        print(f"    {name}: {camera['source']}")
        print(f"      Orvika opened: {'; '.join(sorted({r['orvika']['mode'] for r in runs}))}")
        print(f"      {'orvika session':30} {figures(ours)} of one core   "
              f"(frames recorded: {', '.join(str(r['orvika']['frames']) for r in runs)})")
        print(f"      {'GStreamer same job':30} {figures(theirs)} of one core   "
              f"(frames: {', '.join(str(r['gst']['frames']) for r in runs)})")
        floor = [r['alone']['cpu'] for r in runs]
        print(f"      {'the floor: source alone':30} {figures(floor)} of one core")
        # Above the floor: what each spends beyond the camera's own cost,
        # round by round (the floor ran in the same round).
        ours_above = [o - f for o, f in zip(ours, floor)]
        theirs_above = [t - f for t, f in zip(theirs, floor)]
        print(f"      {'orvika above the floor':30} {figures(ours_above)} of one core")
        print(f"      {'GStreamer above the floor':30} {figures(theirs_above)} of one core")
        print(f"      {'orvika / GStreamer':30} {statistics.median(ours) / statistics.median(theirs):.2f} "
              f"(rounds: {', '.join(f'{o / t:.2f}' for o, t in zip(ours, theirs))})")
        if statistics.median(theirs_above) > 0:
            print(f"      {'orvika / GStreamer above floor':30} "
                  f"{statistics.median(ours_above) / statistics.median(theirs_above):.2f}")
        print(f"      orvika's threads:    {busiest([r['orvika']['threads'] for r in runs])}")
        print(f"      GStreamer's threads: {busiest([r['gst']['threads'] for r in runs])}")


def processor():
    """The processor's model name, as /proc/cpuinfo gives it."""
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def figures(values, unit="%", digits=3):
    """The median, then every round's value in the order they ran."""
    rounds = ", ".join(f"{v:.{digits}f}" for v in values)
    return f"{statistics.median(values):6.{digits}f}{unit} (rounds: {rounds})"


def main():
    args = sys.argv[1:]
    v4l2_only = "--v4l2-only" in args
    cameras_only = "--cameras-only" in args or v4l2_only
    args = [a for a in args if a not in ("--cameras-only", "--v4l2-only")]
    cameras = V4L2_CAMERAS if v4l2_only else CAMERAS + V4L2_CAMERAS
    if v4l2_only and not cameras:
        sys.exit("live: --v4l2-only needs FAKE_V4L2_LIBRARY (bench/live.sh sets it)")
    binary, work = args[0], args[1]
    rounds = int(args[2]) if len(args) > 2 else 3
    load = os.getloadavg()
    runs, ff, gst, cams = [], [], [], []
    # They all take turns, so that a slow spell of the machine falls on
    # all of them rather than on one.
    for turn in range(rounds):
        if not cameras_only:
            runs.append(run_orvika(binary, work))
            ff.append(ffmpeg_live(work))
            gst.append(gstreamer_live(work))
        cams.append(camera_round(binary, work, turn, cameras))

    print(f"live: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {processor()}, {os.cpu_count()} cores, "
          f"load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} at start, {' '.join(f'{v:.2f}' for v in os.getloadavg())} "
          f"at the end, {os.uname().release}; medians of {rounds} rounds, taking turns")
    if not cameras_only:
        print_test_camera(runs, ff, gst)
    print_cameras(cams, cameras)


def print_test_camera(runs, ff, gst):
    clicks = [c for o in runs for c in o["clicks"]]
    post_to_handler = [c[1] for c in clicks]
    key_to_handler = [c[2] for c in clicks]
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
