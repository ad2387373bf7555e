#!/usr/bin/env bash
# Test.avi on a disk that stops answering mid-session (a user-space file
# system whose writes are held, held_disk.py), through the real program:
#  - held 10 s: the window keeps ticking (its picture changes), the disk's
#    falling behind is said once, Stop is taken while the writes are held
#    (the picture stops changing), EXIT closes the window at once; once the
#    disk answers the program says how many frames were left out, ends with
#    status 0, and the file is finished and read whole;
#  - held for ever: EXIT ends the program's window, and the program says
#    within its bound (5 s) how many frames were not written; once the disk
#    answers at last the program is gone with status 0 and the file reads as
#    far as it got.
# Skips (77) where a FUSE file system cannot be mounted.
source "$(dirname "$0")/lib.bash"
disk="$work/disk"
backing="$work/backing"
hold="$work/hold"
mkdir "$disk" "$backing"
fuse_pid=""
# A program whose write is held cannot end, not even killed: the disk
# answers again before the harness waits for it.
trap 'rm -f "$hold"; end_of_script' EXIT
at_exit() {
  rm -f "$hold"
  cd /
  if mountpoint -q "$disk"; then fusermount3 -u "$disk" 2>/dev/null || fusermount3 -uz "$disk" || true; fi
  if [ -n "$fuse_pid" ]; then kill "$fuse_pid" 2>/dev/null || true; wait "$fuse_pid" 2>/dev/null || true; fi
}
if [ ! -c /dev/fuse ] || ! command -v fusermount3 >/dev/null || ! /usr/bin/python3 -c 'import fuse' 2>/dev/null; then
  echo "stalled_disk: no FUSE here (/dev/fuse, fusermount3 and python3-fuse needed); skipped"
  exit 77
fi
HELD_DISK_ROOT="$backing" HELD_DISK_HOLD="$hold" /usr/bin/python3 "$e2e_dir/held_disk.py" "$disk" -f -o direct_io \
  2>"$work/fuse.log" &
fuse_pid=$!
for _ in $(seq 50); do mountpoint -q "$disk" && break; sleep 0.1; done
if ! mountpoint -q "$disk"; then
  cat "$work/fuse.log"
  echo "stalled_disk: the held disk could not be mounted; skipped"
  exit 77
fi
cd "$disk"
file="$(pwd -P)/Test.avi"
picture() { import -window "$window" rgb:- | md5sum; }
window_shown() { xdotool search --all --pid "$app_pid" --name "Orvika By Tollan" >/dev/null 2>&1; }
count_said() { grep -c -- "$1" "$app_log" || true; }

# Held 10 s mid-session.
app_log="$work/held.log"; : >"$app_log"
start_app
keys space                       # Start
sleep 3                          # some ten frames on the disk
touch "$hold"
held_at=$(date +%s.%N)
sleep 1
a=$(picture); sleep 2; b=$(picture)
[ "$a" != "$b" ] || fail "the window stopped changing while the disk was held"
wait_said "the disk is falling behind with $file" 1
keys space                       # Stop, while the writes are still held
sleep 0.7
a=$(picture); sleep 1; b=$(picture)
[ "$a" = "$b" ] || fail "the session went on after Stop: Stop was not taken while the disk was held"
keys Tab space                   # EXIT
for _ in $(seq 20); do window_shown || break; sleep 0.1; done
! window_shown || fail "the window stayed after EXIT while the disk was held"
still_held=$(echo "$(date +%s.%N) - $held_at < 9.5" | bc)
[ "$still_held" = 1 ] || fail "the checks took too long: the disk was no longer held at EXIT"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its file was finished"
sleep $(echo "10 - ($(date +%s.%N) - $held_at)" | bc)
rm -f "$hold"
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status after the held disk answered"
said=$(said_lines "$app_log")
echo "$said"
[ "$(count_said "falling behind")" = 1 ] || fail "the falling behind was not said exactly once"
caught="^orvika: the disk has caught up with $file; ([0-9]+) frames? w[a-z]+ not written\$"
[ "$(wc -l <<<"$said")" = 2 ] || fail "the program said more or less than the two lines about the held disk"
[[ "$(tail -n1 <<<"$said")" =~ $caught ]] || fail "the catching up was not said with its count"
echo -n "Test.avi after a 10 s hold: "
readers Test.avi --finished --min 17 || fail "the file was not finished or not read whole"

# Held for ever (until the program has given up on it).
app_log="$work/forever.log"; : >"$app_log"
start_app
keys space                       # Start
sleep 2
touch "$hold"
sleep 1
keys Tab space                   # EXIT, with the writes held
for _ in $(seq 20); do window_shown || break; sleep 0.1; done
! window_shown || fail "the window stayed after EXIT while the disk was held"
wait_said "^orvika: the disk did not answer for $file within 5 s; the recording ends as far as it got, [0-9]* frames\? w[a-z]* not written\$" 1
rm -f "$hold"
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status once the held disk answered"
said=$(said_lines "$app_log")
echo "$said"
[ "$(wc -l <<<"$said")" = 1 ] || fail "the program said more than that it gave the disk up"
echo -n "Test.avi given up: "
readers Test.avi --min 3 || fail "the frames written before the disk stopped answering are not read whole"
echo "stalled_disk: PASS"
