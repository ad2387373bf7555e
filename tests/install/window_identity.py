#!/usr/bin/python3
"""Prints what a task bar reads from a window to match it with its menu entry
and to show its icon: the class of WM_CLASS on the first line, the sizes of the
pictures in _NET_WM_ICON (width x height, ascending) on the second.
Usage: window_identity.py WINDOW_ID"""
import sys

from Xlib import X, display

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
wm_class = window.get_wm_class()
print(wm_class[1] if wm_class else "")
icon = window.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
values = list(icon.value) if icon else []
sizes = []
while len(values) >= 2:
    width, height = values[0], values[1]
    sizes.append((width, height))
    values = values[2 + width * height:]
print(" ".join(f"{w}x{h}" for w, h in sorted(sizes)))
