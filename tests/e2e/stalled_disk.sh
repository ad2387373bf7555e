#!/usr/bin/env bash
# Test.avi on a disk that stops answering mid-session (a user-space file
# system whose writes are held, held_disk.py), through the real program:
#  - held mid-session: once the queue is full and frames are left out (the
#    program says it is falling behind, once), the window keeps ticking (its
#    picture changes) while the writes wait; Stop is taken while they are
#    held (the picture stops changing), EXIT closes the window at once; once
#    the disk answers the program says how many frames were left out, ends
#    with status 0, and the file is finished and read whole. The frames in
#    the file and those said left out are the frames the session's ticks
#    handed in;
#  - held for ever (until the program has given up on it): EXIT ends the
#    program's window, and the program says at its bound (5 s) how many
#    frames were not written, the queue's at least; once the disk answers
#    at last the program is gone with status 0 and the file reads as far as
#    it got, which with the frames not written is again the ticks'.
# Skips (77) where FUSE is not there; a disk that cannot be mounted where it
# is fails.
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
  skip "no FUSE here (/dev/fuse, fusermount3 and python3-fuse needed)"
fi
HELD_DISK_ROOT="$backing" HELD_DISK_HOLD="$hold" /usr/bin/python3 "$e2e_dir/held_disk.py" "$disk" -f -o direct_io 2>"$work/fuse.log" &
fuse_pid=$!
if ! wait_until 10 mountpoint -q "$disk"; then
  cat "$work/fuse.log"
  fail "the held disk could not be mounted, though FUSE is here"
fi
file="$(cd "$disk" && pwd -P)/Test.avi"
# The program runs on the disk; the script's own commands stay beside it, so
# that a disk that keeps them waiting fails the script instead of holding it.
start_on_disk() { cd "$disk"; start_app; cd "$work"; }
picture() { import -window "$window" rgb:- | md5sum; }
window_shown() { xdotool search --all --pid "$app_pid" --name "Orvika By Tollan" >/dev/null 2>&1; }
window_gone() { ! window_shown; }
count_said() { grep -c -- "$1" "$app_log" || true; }
now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc; }
# The whole frames in the file as written so far, read beside the disk.
frames_written() {
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from avi_readers import walk; print(walk(sys.argv[2])[0])' \
    "$e2e_dir" "$backing/Test.avi" 2>/dev/null || echo 0
}
has_frames() { [ "$(frames_written)" -ge "$1" ]; }
# The pictures the window shows over $1 seconds, how many different ones.
pictures_over() {
  local until
  until=$(echo "$(now) + $1" | bc)
  while [ "$(echo "$(now) < $until" | bc)" = 1 ]; do picture; sleep 0.1; done | sort -u | wc -l
}
still_for_a_second() { a=$(picture); sleep 1; [ "$a" = "$(picture)" ]; }
# While a frame's write is held, the disk answers the rest: a file made on it
# shows beside it at once (a disk serving one request at a time would keep
# it waiting behind the write, and with it the program's own opens).
disk_answers_while_held() {
  touch "$disk/answering" 2>/dev/null &
  wait_until 2 test -e "$backing/answering" || fail "the held disk kept an open waiting behind a held write"
  wait $! 2>/dev/null || true
  rm -f "$backing/answering"
}
# The frames the session's ticks handed in, one every 300 ms of the $1
# seconds between Start and Stop, against the frames in the file ($2) and
# those said not written ($3). A tick may come late on a loaded machine and
# the first frame left out waits half a second: the count may fall short by
# a few, never by as many as the queue holds.
frames_handed_in() {
  local ticks handed=$(($2 + $3))
  ticks=$(echo "$1 / 0.3" | bc)
  echo "$2 frames in the file, $3 said not written: $handed of some $ticks ticks in $1 s"
  [ "$handed" -le $((ticks + 1)) ] && [ "$handed" -ge $((ticks - 5)) ] ||
    fail "$2 frames in the file and $3 said not written are not the frames of $ticks ticks"
}

# Held mid-session.
app_log="$work/held.log"; : >"$app_log"
start_on_disk
started=$(now)
keys space                       # Start
wait_until 10 has_frames 5 || fail "the recording did not start on the held disk"
touch "$hold"
wait_said "the disk is falling behind with $file" 1 15 # the queue is full, the writes wait
behind=$(now)
disk_answers_while_held
[ "$(pictures_over 2)" -ge 3 ] || fail "the window stopped changing while the queue was full and the disk held"
while [ "$(echo "$(since "$behind") < 3" | bc)" = 1 ]; do sleep 0.1; done # frames left out for 3 s
keys space                       # Stop, while the writes are still held
stopped=$(now)
session=$(echo "$stopped - $started" | bc)
wait_until 5 still_for_a_second || fail "the session went on after Stop: Stop was not taken while the disk was held"
keys Tab space                   # EXIT
exited=$(now)
wait_until 3 window_gone || fail "the window stayed after EXIT while the disk was held"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its file was finished"
rm -f "$hold"
# The end of the program waits 5 s for the disk: it answered well before.
[ "$(echo "$(since "$exited") < 4" | bc)" = 1 ] || fail "the checks after EXIT took too long: the program may have given the disk up"
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status after the held disk answered"
said=$(said_lines "$app_log")
echo "$said"
[ "$(count_said "falling behind")" = 1 ] || fail "the falling behind was not said exactly once"
caught="^orvika: the disk has caught up with $file; ([0-9]+) frames? w[a-z]+ not written\$"
[ "$(wc -l <<<"$said")" = 2 ] || fail "the program said more or less than the two lines about the held disk"
[[ "$(tail -n1 <<<"$said")" =~ $caught ]] || fail "the catching up was not said with its count"
left_out=${BASH_REMATCH[1]}
[ "$left_out" -ge 9 ] || fail "$left_out frames said left out in 3 s of a full queue"
echo -n "Test.avi after the hold: "
readers "$file" --finished --min 21 || fail "the file was not finished or not read whole"
frames_handed_in "$session" "$(frames_written)" "$left_out"

# Held for ever (until the program has given up on it).
app_log="$work/forever.log"; : >"$app_log"
rm -f "$file"
start_on_disk
started=$(now)
keys space                       # Start
wait_until 10 has_frames 3 || fail "the recording did not start on the held disk"
touch "$hold"
wait_said "the disk is falling behind with $file" 1 15 # the queue is full
keys Tab space                   # EXIT, with the writes held: the session ends
exited=$(now)
session=$(echo "$exited - $started" | bc)
wait_until 3 window_gone || fail "the window stayed after EXIT while the disk was held"
given_up="^orvika: the disk did not answer for $file within 5 s; the recording ends as far as it got, ([0-9]+) frames? w[a-z]+ not written\$"
wait_said "$(sed 's/[()+?]/\\&/g' <<<"$given_up")" 1 12
waited=$(since "$exited")
[ "$(echo "$waited >= 4.9" | bc)" = 1 ] || fail "the disk was given up after $waited s, before the 5 s bound"
rm -f "$hold"
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status once the held disk answered"
said=$(said_lines "$app_log")
echo "$said"
[ "$(wc -l <<<"$said")" = 2 ] || fail "the program said more than that it fell behind and gave the disk up"
[[ "$(tail -n1 <<<"$said")" =~ $given_up ]] || fail "the giving up was not said with its count"
not_written=${BASH_REMATCH[1]}
[ "$not_written" -ge 16 ] || fail "$not_written frames said not written, fewer than the full queue held"
echo -n "Test.avi given up: "
readers "$file" --min 3 || fail "the frames written before the disk stopped answering are not read whole"
frames_handed_in "$session" "$(frames_written)" "$not_written"
echo "stalled_disk: PASS"
