#!/usr/bin/env bash
# The disk fills up during a recording session: the working folder is a small
# tmpfs (8 MB, room for about 35 frames). The program must go on showing
# frames (the window's picture keeps changing), answer Stop and EXIT, end
# with status 0, and leave every frame written before the disk was full
# readable by ffprobe, ffmpeg, GStreamer and OpenCV. Needs root (mount).
# Usage: bench/disk_full.sh [build dir]
source "$(dirname "$0")/reliability_lib.bash"
if [ "$(id -u)" != 0 ]; then
  echo "disk_full: needs root to mount a tmpfs" >&2
  exit 2
fi
work="$(mktemp -d)"
mount -t tmpfs -o size=8m tmpfs "$work"
cleanup() {
  if [ -n "$app_pid" ]; then
    kill -9 "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  cd /
  # The program's files may take a moment to be let go of after it ended.
  for _ in $(seq 20); do
    umount "$work" 2>/dev/null && break
    sleep 0.2
  done
  mountpoint -q "$work" && umount -l "$work"
  rmdir "$work"
}
trap cleanup EXIT
cd "$work"

fail() { echo "disk_full: FAIL: $*"; exit 1; }
picture() { import -window "$window" rgb:- | md5sum; }

start_app
keys space                         # Start
sleep 14                           # ~46 ticks: the disk is full after ~35
echo "disk full: $(df --output=avail -B1 . | tail -1) bytes left, Test.avi $(stat -c %s Test.avi) bytes"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the session"
a=$(picture); sleep 0.7; b=$(picture)
[ "$a" != "$b" ] || fail "the picture stopped changing once the disk was full"
keys space                         # Stop
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the program ended at Stop"
keys Tab space                     # EXIT
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status"
echo -n "Test.avi after the disk filled: "
readers Test.avi || fail "frames written before the disk was full were lost"
echo "disk_full: PASS (the program went on, ended with status 0, the frames before are readable)"
