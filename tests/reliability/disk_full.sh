#!/usr/bin/env bash
# The disk fills up during a recording session: the working folder is a small
# tmpfs (8 MB, room for about 35 frames). The program must go on showing
# frames (the window's picture keeps changing), answer Stop and EXIT, end
# with status 0, and leave every frame written before the disk was full
# readable by ffprobe, ffmpeg, GStreamer and OpenCV. Needs root (mount).
# Usage: disk_full.sh PATH/TO/orvika [rounds]   (1 unless given)
source "$(dirname "$0")/../e2e/lib.bash"
rounds="${2:-1}"
if [ "$(id -u)" != 0 ]; then
  echo "disk_full: needs root to mount a tmpfs" >&2
  exit 2
fi
disk="$work/disk"
mkdir "$disk"
at_exit() {
  cd /
  # The program's files may take a moment to be let go of after it ended.
  for _ in $(seq 20); do
    mountpoint -q "$disk" || return 0
    umount "$disk" 2>/dev/null && return 0
    sleep 0.2
  done
  umount -l "$disk"
}
picture() { import -window "$window" rgb:- | md5sum; }

for round in $(seq "$rounds"); do
  mount -t tmpfs -o size=8m tmpfs "$disk"
  cd "$disk"
  start_app
  keys space                       # Start
  sleep 14                         # ~46 ticks: the disk is full after ~35
  echo "round $round, disk full: $(df --output=avail -B1 . | tail -1) bytes left, Test.avi $(stat -c %s Test.avi) bytes"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the session"
  a=$(picture); sleep 0.7; b=$(picture)
  [ "$a" != "$b" ] || fail "the picture stopped changing once the disk was full"
  keys space                       # Stop
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended at Stop"
  keys Tab space                   # EXIT
  wait_app
  [ "$app_status" = 0 ] || fail "exit status $app_status"
  echo -n "Test.avi after the disk filled: "
  readers Test.avi || fail "frames written before the disk was full were lost"
  at_exit
done
echo "disk_full: PASS (the program went on, ended with status 0, the frames before are readable)"
