#!/usr/bin/env bash
# A recording stops at the disk's reserve, through the real program: the
# folder is a small tmpfs (24 MiB) with the reserve set to 16 MiB
# (ORVIKA_DISK_RESERVE), room for some 35 frames. The program says once how
# long is left (it is less than the 10 minutes ahead that it tells), then,
# when the next frame would go below the reserve, finishes the file there and
# says once, on stderr and on the desktop, that the recording stops and how
# many frames the file keeps. The file is finished then, and reads whole with exactly those frames,
# the disk keeps its reserve, the window goes on showing the camera, Stop and
# EXIT are taken and the program ends with status 0. Needs root (mount):
# skipped (77) without.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/notices.bash"
if [ "$(id -u)" != 0 ]; then
  skip "disk_reserve needs root to mount a tmpfs"
fi
disk="$work/disk"
mkdir "$disk"
quit_bus() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
at_exit() {
  quit_bus
  cd /
  for _ in $(seq 20); do
    mountpoint -q "$disk" || return 0
    umount "$disk" 2>/dev/null && return 0
    sleep 0.2
  done
  umount -l "$disk"
}
picture() { import -window "$window" rgb:- | md5sum; }

mount -t tmpfs -o size=24m tmpfs "$disk"
cd "$disk"
file="$(pwd -P)/Test.avi"
session_bus
notification_service answering
app_log="$work/said.log"; : >"$app_log"
export ORVIKA_DISK_RESERVE=16M
start_app 30
keys space # Start
wait_said "is down to the 16 MiB kept free for other programs" 1 40
# Finished at the stop, while the session goes on: its indexes written and
# its sizes true, and nothing more written to it.
wait_recording_stopped Test.avi
kill -0 "$app_pid" 2>/dev/null || fail "the program ended at the reserve"
a=$(picture); sleep 0.7; b=$(picture)
[ "$a" != "$b" ] || fail "the picture stopped changing at the reserve"
available=$(df --output=avail -B1 . | tail -1)
keys space # Stop
sleep 0.3
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
said=$(said_lines "$app_log")
echo "$said"
left="orvika: at this rate the disk of $file is down to the 16 MiB kept free in less than a minute; the recording stops then"
stop="^orvika: the disk of $file is down to the 16 MiB kept free for other programs; the recording stops, the file keeps its first ([0-9]+) frames\$"
[ "$(wc -l <<<"$said")" = 2 ] || fail "the program said more or less than the time left and the stop"
[ "$(head -n1 <<<"$said")" = "$left" ] || fail "the time left was not said first, as <$left>"
[[ "$(tail -n1 <<<"$said")" =~ $stop ]] || fail "the stop was not said with the frames kept"
kept=${BASH_REMATCH[1]}
[ "$kept" -ge 20 ] || fail "only $kept frames before the reserve, where some 35 fit"
echo "$available bytes free at the stop; Test.avi $(stat -c %s Test.avi) bytes"
[ "$available" -ge $((16 << 20)) ] || fail "the recording went into the reserve: $available bytes free"
[ "$available" -lt $(((16 << 20) + 2 * 230408)) ] || fail "the recording stopped early: $available bytes free"
echo -n "Test.avi at the reserve, $kept frames said: "
readers Test.avi --finished --min "$kept" --max "$kept" --test-camera || fail "the file does not read whole with its $kept frames"
FILE="$file" KEPT="$kept" judge_notices <<'PY'
import html, os
path, kept = html.escape(os.environ["FILE"], quote=False), os.environ["KEPT"]
if len(notices) != 2:
    fail(f"{len(notices)} notifications, not the time left and the stop")
soon, stop = notices
if soon["summary"] != "The disk is filling up" or not soon["body"].endswith(
        f"At this rate the disk of {path} is down to the 16 MiB kept free in less than a minute; the recording stops then."):
    fail("the time left was not told")
if stop["summary"] != "The recording stopped" or stop["hints"].get("urgency") != 2:
    fail("the stop is not an urgent notification that the recording stopped")
if not stop["body"].endswith(f"The disk of {path} is down to the 16 MiB kept free for other programs, so the "
                             f"recording stops; the file keeps its first {kept} frames."):
    fail("the stop does not name the file, the reason and the frames kept")
print("told:", soon["summary"], "|", soon["body"])
print("told:", stop["summary"], "|", stop["body"])
PY
echo "disk_reserve: PASS"
