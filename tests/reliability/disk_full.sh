#!/usr/bin/env bash
# The disk fills up during a recording session: the working folder is a small
# tmpfs (8 MB, room for about 35 frames). The program must go on showing
# frames (the window's picture keeps changing), answer Stop and EXIT, end
# with status 0, say once, in one line naming the file, that the disk is full
# and how many frames the file keeps, and leave exactly those frames readable
# by ffprobe, ffmpeg, GStreamer and OpenCV. Needs root (mount): skipped (77)
# without.
# Usage: disk_full.sh PATH/TO/orvika [rounds]   (1 unless given)
source "$(dirname "$0")/../e2e/lib.bash"
rounds="${2:-1}"
if [ "$(id -u)" != 0 ]; then
  skip "disk_full needs root to mount a tmpfs"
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
# No reserve: the recording runs until the disk is really full, which is the
# case here (the reserve, which stops it before, is e2e/disk_reserve.sh's).
export ORVIKA_DISK_RESERVE=0

for round in $(seq "$rounds"); do
  mount -t tmpfs -o size=8m tmpfs "$disk"
  cd "$disk"
  app_log="$work/said.log"; : >"$app_log"
  start_app
  keys space                       # Start
  wait_said "No space left on device" 1 40  # the disk is full after ~35 ticks
  sleep 1                          # and the session goes on
  echo "round $round, disk full: $(df --output=avail -B1 . | tail -1) bytes left, Test.avi $(stat -c %s Test.avi) bytes"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the session"
  a=$(picture); sleep 0.7; b=$(picture)
  [ "$a" != "$b" ] || fail "the picture stopped changing once the disk was full"
  keys space                       # Stop
  wait_recording_stopped Test.avi
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended at Stop"
  keys Tab space                   # EXIT
  wait_app
  [ "$app_status" = 0 ] || fail "exit status $app_status"
  said=$(said_lines "$app_log")
  line="^orvika: cannot write to $(pwd -P)/Test.avi: No space left on device; the recording stops, the file keeps its first ([0-9]+) frames\$"
  [[ "$said" =~ $line ]] || fail "the program said <$said>, not the one line that the disk is full"
  kept=${BASH_REMATCH[1]}
  echo -n "Test.avi after the disk filled, $kept frames said: "
  readers Test.avi --min "$kept" --max "$kept" || fail "the frames written before the disk was full were lost, or not $kept"
  at_exit
done
echo "disk_full: PASS (the program went on, said the full disk once, ended with status 0, the frames before are readable)"
