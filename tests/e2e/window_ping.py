#!/usr/bin/env python3
"""Measures how long a window takes to answer, as a window manager does.

Every interval it sends the window a _NET_WM_PING client message; Qt answers
it from its event loop on the UI thread by sending the message back to the
root window. The longest wait from a ping to its answer is the longest the
window could not have answered its user. A ping still unanswered when the
measure ends counts with the time it has waited so far; once the window is
destroyed, its pings count until then and no more are sent.

    window_ping.py WINDOW REPORT [INTERVAL]

runs until SIGTERM or SIGINT, then writes one line into REPORT:

    longest SECONDS sent N answered M at T

where T is the seconds from the start to the ping that waited longest. While
it runs, each new longest wait is also written to stderr.
"""
import select
import signal
import sys
import time

from Xlib import X, display
from Xlib.protocol import event


def main():
    window_id = int(sys.argv[1], 0)
    report = sys.argv[2]
    interval = float(sys.argv[3]) if len(sys.argv) > 3 else 0.1

    d = display.Display()
    root = d.screen().root
    # Qt's xcb plugin sends the answer to the root window with the
    # StructureNotify and SubstructureRedirect masks: a client that selects
    # either on the root receives it, and SubstructureRedirect is the window
    # manager's alone. (SubstructureNotify is not among them: selected
    # alone, no answer ever comes.)
    root.change_attributes(event_mask=X.StructureNotifyMask)
    window = d.create_resource_object("window", window_id)
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    net_wm_ping = d.intern_atom("_NET_WM_PING")

    stop = []
    gone = []  # when the window was destroyed: its pings end there

    def on_error(err, *_):
        if getattr(err, "resource_id", None) == window_id and not gone:
            gone.append(time.monotonic())

    d.set_error_handler(on_error)
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop.append(True))

    begin = time.monotonic()
    pending = {}  # ping number (its timestamp field) -> when it was sent
    sent = answered = 0
    longest, longest_at = 0.0, 0.0
    next_ping = begin

    def note(waited, sent_at):
        nonlocal longest, longest_at
        if waited > longest:
            longest, longest_at = waited, sent_at - begin
            print(f"window_ping: {waited:.3f} s for the ping sent at {longest_at:.1f} s", file=sys.stderr)

    while not stop:
        now = time.monotonic()
        if gone:
            break
        if now >= next_ping:
            sent += 1
            ping = event.ClientMessage(
                window=window,
                client_type=wm_protocols,
                data=(32, [net_wm_ping, sent, window_id, 0, 0]),
            )
            window.send_event(ping, event_mask=X.NoEventMask)
            d.flush()
            pending[sent] = now
            next_ping = now + interval
        try:
            readable, _, _ = select.select([d.fileno()], [], [], max(0.0, next_ping - time.monotonic()))
        except InterruptedError:
            continue
        if readable or d.pending_events():
            while d.pending_events():
                e = d.next_event()
                if e.type == X.DestroyNotify and e.window.id == window_id and not gone:
                    gone.append(time.monotonic())
                    continue
                if e.type != X.ClientMessage or e.client_type != wm_protocols:
                    continue
                fmt, data = e.data
                if fmt != 32 or data[0] != net_wm_ping or data[2] != window_id:
                    continue
                sent_at = pending.pop(data[1], None)
                if sent_at is None:
                    continue
                answered += 1
                note(time.monotonic() - sent_at, sent_at)

    # A window destroyed (the program's end) answers no more: its pings
    # waited until then.
    now = gone[0] if gone else time.monotonic()
    for sent_at in pending.values():
        note(now - sent_at, sent_at)
    if gone:
        # wait for the stop as the caller expects, the measure taken
        while not stop:
            time.sleep(0.05)
    with open(report, "w") as out:
        out.write(f"longest {longest:.3f} sent {sent} answered {answered} at {longest_at:.1f}\n")


if __name__ == "__main__":
    main()
