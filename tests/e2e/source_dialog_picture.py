#!/usr/bin/python3
"""How bright the camera's picture in a screenshot of the video source dialog
is: the mean of the white bar of the tests' V4L2 camera (the bar left of the
yellow one), found by the yellow bar, which nothing else in the dialog has.
Usage: source_dialog_picture.py SCREENSHOT.png; prints the mean (0-255), or
fails when no picture is found."""
import sys

import cv2
import numpy

image = cv2.imread(sys.argv[1])
if image is None:
    sys.exit(f"cannot read {sys.argv[1]}")
b, g, r = (image[:, :, i].astype(int) for i in range(3))
yellow = (r > 150) & (g > 150) & (b < 110) & (abs(r - g) < 40)
ys, xs = numpy.nonzero(yellow)
if len(xs) < 50:
    sys.exit("no camera picture in the dialog")
top, bottom = ys.min(), ys.max()
left, right = xs.min(), xs.max()
width = right - left + 1
if left - width < 0 or bottom - top < 5:
    sys.exit("the picture is not whole in the dialog")
# The inner part of the white bar, away from its edges.
white = image[top + 2:bottom - 1, left - width + 2:left - 1]
print(f"{white.mean():.1f}")
