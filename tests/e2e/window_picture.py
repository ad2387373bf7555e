#!/usr/bin/python3
"""Where the main window's captions and its menu are, and whether a picture
shows them.

The places are in the window's client area: the menu bar is 18 pixels high
and the form's controls sit below it at the places the form description gives
them. Only these places are looked at; the picture area shows the camera and
changes from frame to frame.

  window_picture.py captions PICTURE
      PICTURE is the client area alone (as `import -window` takes it on X11):
      the menu and every caption are drawn there, dark text on the control.
  window_picture.py same REFERENCE SCREENSHOT [--differ NAME]...
      REFERENCE is a picture of the client area as `captions` accepts it;
      SCREENSHOT is a whole screen (a Wayland compositor's, where the window
      has a frame the client draws around it). The client area is found in
      the screenshot by its menu bar, and each place must look as it does in
      the reference, except those named with --differ (the start button after
      a session started, say), which must look different.
Prints one line per place; exits 1 when a check fails, 2 when the window is
not found in the screenshot.
"""
import sys

import cv2
import numpy as np

MENU_BAR_HEIGHT = 18
PLACES = {  # name: x, y, width, height in the client area
    "設定": (0, 0, 60, MENU_BAR_HEIGHT - 1),
    "啟動": (8, 282, 81, 25),
    "EXIT": (104, 282, 81, 25),
    "Color": (192, 290, 145, 17),
}
# Text is drawn black on the light grey of the controls: each caption and the
# menu's title have 55 to 80 such pixels at the window's font, the check box
# without its caption 20 (its tick), a button without one none.
TEXT_LEVEL = 100
MIN_TEXT_PIXELS = 40
# Pixels whose colour may differ (by more than a rendering's rounding) in a
# place that looks the same.
SAME_COLOUR = 24
MAX_CHANGED_SHARE = 0.005


def read(path):
    picture = cv2.imread(path, cv2.IMREAD_COLOR)
    if picture is None:
        print(f"cannot read {path}")
        sys.exit(2)
    return picture


def cut(picture, place, at=(0, 0)):
    x, y, w, h = place
    return picture[at[1] + y:at[1] + y + h, at[0] + x:at[0] + x + w]


def text_pixels(part):
    return int((cv2.cvtColor(part, cv2.COLOR_BGR2GRAY) < TEXT_LEVEL).sum())


def captions(picture):
    failures = []
    for name, place in PLACES.items():
        part = cut(picture, place)
        if part.shape[:2] != (place[3], place[2]):
            failures.append(f"{name}: outside the picture ({picture.shape[1]}x{picture.shape[0]})")
            continue
        n = text_pixels(part)
        print(f"{name}: {n} text pixels")
        if n < MIN_TEXT_PIXELS:
            failures.append(f"{name}: no caption drawn")
    return failures


def find_window(reference, screenshot):
    """The top left corner of the reference's client area in the screenshot,
    found by its menu bar, which must be there unchanged."""
    bar = reference[:MENU_BAR_HEIGHT]
    if screenshot.shape[0] < bar.shape[0] or screenshot.shape[1] < bar.shape[1]:
        return None
    scores = cv2.matchTemplate(screenshot, bar, cv2.TM_SQDIFF_NORMED)
    best, _, at, _ = cv2.minMaxLoc(scores)
    return at if best < 0.01 else None


def changed_share(a, b):
    changed = (np.abs(a.astype(int) - b.astype(int)).max(axis=2) > SAME_COLOUR).sum()
    return changed / (a.shape[0] * a.shape[1])


def same(reference, screenshot, differ):
    at = find_window(reference, screenshot)
    if at is None:
        print("the window's menu bar is not in the screenshot")
        sys.exit(2)
    print(f"client area at {at[0]},{at[1]}")
    failures = []
    for name, place in PLACES.items():
        theirs = cut(screenshot, place, at)
        if theirs.shape[:2] != (place[3], place[2]):
            failures.append(f"{name}: outside the screenshot")
            continue
        share = changed_share(cut(reference, place), theirs)
        looks_same = share <= MAX_CHANGED_SHARE
        print(f"{name}: {share:.1%} of the pixels changed, {'same' if looks_same else 'different'}")
        if looks_same == (name in differ):
            failures.append(f"{name}: expected to look {'different' if name in differ else 'the same'}")
    return failures


def main():
    args = sys.argv[1:]
    if args[:1] == ["captions"] and len(args) == 2:
        failures = captions(read(args[1]))
    elif args[:1] == ["same"] and len(args) >= 3:
        differ = [args[i + 1] for i, a in enumerate(args) if a == "--differ"]
        unknown = [name for name in differ if name not in PLACES]
        if unknown:
            sys.exit(f"unknown places {unknown}; known: {list(PLACES)}")
        failures = same(read(args[1]), read(args[2]), differ)
    else:
        sys.exit(__doc__)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
