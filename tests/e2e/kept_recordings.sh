#!/usr/bin/env bash
# Starting the program again keeps the earlier recording, through the real
# program: a recording, a start without a session, a start again with a
# session. The first start after the recording keeps it beside Test.avi,
# renamed to the time it was last written ("Test 2026-12-18 10.42.05.avi"),
# and says so in one line naming it; the start after that finds a Test.avi
# with no frame, which is made anew without a word. Both recordings read
# whole, each with its frames. Then an earlier recording that cannot be
# renamed (an ordinary user in a folder it may not write, the file itself
# writable) is said in one line, left as it is, and not recorded over, while
# the window works as before. Root runs that program as the user nobody; an
# ordinary user runs it as itself.
source "$(dirname "$0")/lib.bash"

chmod 755 "$work" # reachable by the user nobody
app_log="$work/said.log"
mkdir "$work/keep" && cd "$work/keep"
here="$(pwd -P)"

# A session of $1 seconds: Start, Stop, the file finished, EXIT.
session() {
  : >"$app_log"
  start_app 30
  keys space; sleep "$1"; keys space # Start, Stop
  wait_recording_stopped Test.avi
  keys Tab space # EXIT
  wait_app
  [ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
}
# The whole frames in $1.
frames_in() {
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from avi_readers import walk; print(walk(sys.argv[2])[0])' \
    "$e2e_dir" "$1"
}
files() { ls -A | sort | tr '\n' '|'; }

session 2
first=$(frames_in Test.avi)
[ "$first" -ge 3 ] || fail "the first recording holds $first frames"
stamp=$(date -d "@$(stat -c %Y Test.avi)" '+%Y-%m-%d %H.%M.%S')
md5_first=$(md5sum <Test.avi)

# A start without a session: the recording is kept.
: >"$app_log"
start_app 30
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
kept="Test $stamp.avi"
said=$(said_lines "$app_log")
[ "$said" = "orvika: the earlier recording in $here/Test.avi is kept as $here/$kept" ] ||
  fail "the program said <$said>, not that the recording was kept as $kept"
[ "$(files)" = "Test $stamp.avi|Test.avi|" ] || fail "the folder holds $(files)"
[ "$(md5sum <"$kept")" = "$md5_first" ] || fail "the kept recording is not the first one as it was"
[ "$(frames_in Test.avi)" = 0 ] || fail "Test.avi was not made anew"

# A start again, with a session: the Test.avi without a frame is not kept.
session 2
said=$(said_lines "$app_log")
[ -z "$said" ] || fail "a Test.avi without a frame was said: <$said>"
[ "$(files)" = "Test $stamp.avi|Test.avi|" ] || fail "the folder holds $(files)"
second=$(frames_in Test.avi)
echo -n "$kept: "
readers "$kept" --finished --min "$first" --max "$first" --test-camera || fail "the kept recording does not read whole"
echo -n "Test.avi: "
readers Test.avi --finished --min "$second" --max "$second" --test-camera || fail "the new recording does not read whole"
[ "$second" -ge 3 ] || fail "the second recording holds $second frames"

# A folder where the earlier recording cannot be renamed.
mkdir -p "$work/locked/folder" "$work/locked/home" "$work/locked/run" && chmod 700 "$work/locked/run"
cp "$kept" "$work/locked/folder/Test.avi"
chmod 666 "$work/locked/folder/Test.avi"
touch -d @1797590525 "$work/locked/folder/Test.avi" # 2026-12-18 10:42:05 UTC
if [ "$(id -u)" = 0 ]; then
  xauth -f "$XAUTHORITY" extract "$work/locked/xauth" "$DISPLAY"
  chown -R nobody:nogroup "$work/locked"
  app_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups
    env HOME="$work/locked/home" XDG_RUNTIME_DIR="$work/locked/run" XAUTHORITY="$work/locked/xauth")
  "${app_as[@]}" test -x "$orvika" || { echo "the user nobody cannot reach $orvika; the refused rename not run"; exit 77; }
fi
chmod 555 "$work/locked/folder"
cd "$work/locked/folder"
here="$(pwd -P)"
: >"$app_log"
start_app 30
keys space; sleep 1.5; keys space # Start, Stop: nothing to record into
sleep 0.3
keys Tab space # EXIT
wait_app
app_as=()
chmod 755 "$work/locked/folder"
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status with the rename refused"; }
refused="orvika: cannot keep the earlier recording in $here/Test.avi as $here/Test $(date -d @1797590525 '+%Y-%m-%d %H.%M.%S').avi: Permission denied; it is left as it is; this window will not record"
said=$(said_lines "$app_log")
[ "$said" = "$refused" ] || fail "the program said <$said>, not <$refused>"
[ "$(files)" = "Test.avi|" ] || fail "the folder holds $(files)"
[ "$(md5sum <Test.avi)" = "$md5_first" ] || fail "the earlier recording was touched"
echo "refused rename: said, the earlier recording as it was"
echo "kept_recordings: PASS"
