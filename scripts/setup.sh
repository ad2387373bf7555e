#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Orvika
# need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # building
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libglx-dev libopengl-dev libvulkan-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # a camera's picture into the DIB: YUV conversion and scaling
  libyuv-dev
  # running: camera sources and conversion, the Chinese captions
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-wqy-microhei
  # the tests and the headless demo: a display server, key presses, window
  # messages and screenshots, and the AVI readers people use (ffmpeg,
  # GStreamer, OpenCV) that judge the recordings
  bc xvfb xdotool x11-apps x11-utils imagemagick python3 python3-xlib
  ffmpeg gstreamer1.0-tools python3-opencv
  # the display's key for a test that runs the program as another user
  xauth
  # a PipeWire session with virtual cameras, for the camera tests; the JPEG
  # library for the frames of the tests' own V4L2 camera
  pipewire wireplumber gstreamer1.0-pipewire dbus libjpeg-dev
  # a desktop notification service of the tests' own (Python over GIO) on a
  # session bus of their own, which records the notifications it is sent
  python3-gi
  # a user-space file system whose writes the tests hold and release, for
  # the test of a disk that stalls under a recording
  fuse3 python3-fuse
  # the benchmarks: the tools compared with (GStreamer's clockoverlay is in
  # gstreamer1.0-x, ffmpeg's drawtext needs a font file)
  gstreamer1.0-x fonts-dejavu-core
  # the icon's PNG sizes; the Debian package's library dependencies
  librsvg2-bin dpkg-dev
  # the checkers of the menu entry and the AppStream metainfo
  desktop-file-utils appstream
  # the fuzz targets of the camera frame's conversion (tests/fuzz): clang
  # and its libFuzzer runtime
  clang-14 libclang-rt-14-dev
  # Wayland and the package's checks: a compositor and Qt's Wayland plugin
  # for the Wayland test, groff for the manual page, lintian for the package
  weston qt6-wayland groff-base lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
