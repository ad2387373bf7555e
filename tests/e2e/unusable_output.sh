#!/usr/bin/env bash
# Test.avi cannot be recorded into: a FIFO (with no reader, and with one
# waiting), a directory, a folder the user may not write (an ordinary user in
# a 0555 folder), a read-only mount. Each time the window comes up as usual
# (a FIFO must not block the program), a session runs, EXIT ends the program
# with status 0, and the program has said exactly one line, naming the file's
# full path and the reason. Root runs the program as the user nobody for the
# folder it may not write; an ordinary user runs it as itself.
source "$(dirname "$0")/lib.bash"

chmod 755 "$work"                       # reachable by the user nobody
ro_mount=""
reader=""
at_exit() {
  [ -z "$reader" ] || kill "$reader" 2>/dev/null || true
  [ -z "$ro_mount" ] || umount "$ro_mount" 2>/dev/null || umount -l "$ro_mount"
}

# $1: what the case is; $2: the reason the line must give. Runs in the
# current folder, with app_as as the case set it.
expect_one_line() {
  app_log="$work/said.log"; : >"$app_log"
  start_app 30
  keys space; sleep 1.5; keys space     # a session: Start, Stop
  sleep 0.3
  keys Tab space                        # EXIT
  wait_app
  [ "$app_status" = 0 ] || fail "$1: exit status $app_status"
  local said expected="orvika: cannot record into $(pwd -P)/Test.avi: $2; this window will not record"
  said=$(said_lines "$app_log")
  [ "$said" = "$expected" ] || fail "$1: the program said <$said>, not <$expected>"
  echo "$1: one line, as expected"
  cd "$work"
}

mkdir "$work/fifo" && cd "$work/fifo" && mkfifo Test.avi
expect_one_line "a FIFO" "it is a FIFO, not a regular file"

mkdir "$work/fifo-read" && cd "$work/fifo-read" && mkfifo Test.avi
cat Test.avi >"$work/fifo-read.out" &
reader=$!
expect_one_line "a FIFO with a reader waiting" "it is a FIFO, not a regular file"
for _ in $(seq 50); do kill -0 "$reader" 2>/dev/null || break; sleep 0.1; done
kill -0 "$reader" 2>/dev/null && fail "the FIFO's reader still waits: the program kept the FIFO open"
[ ! -s "$work/fifo-read.out" ] || fail "the FIFO's reader was sent data"

mkdir -p "$work/directory/Test.avi" && cd "$work/directory"
expect_one_line "a directory" "Is a directory"

# A case that cannot be arranged here is named at the end, and the script
# then ends as skipped (77), after the others have passed.
not_run=()

mkdir -p "$work/locked/home" "$work/locked/run" && chmod 700 "$work/locked/run"
runs=yes
if [ "$(id -u)" = 0 ]; then
  xauth -f "$XAUTHORITY" extract "$work/locked/xauth" "$DISPLAY"
  chown -R nobody:nogroup "$work/locked"
  app_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups
    env HOME="$work/locked/home" XDG_RUNTIME_DIR="$work/locked/run" XAUTHORITY="$work/locked/xauth")
  "${app_as[@]}" test -x "$orvika" || runs=no
fi
if [ "$runs" = yes ]; then
  chmod 555 "$work/locked"
  cd "$work/locked"
  expect_one_line "a folder the user may not write" "Permission denied"
  chmod 755 "$work/locked"
else
  not_run+=("a folder the user may not write (the user nobody cannot reach $orvika)")
fi
app_as=()

mkdir "$work/ro"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o ro,size=1m tmpfs "$work/ro"; then
  ro_mount="$work/ro"
  cd "$work/ro"
  expect_one_line "a read-only mount" "Read-only file system"
else
  not_run+=("a read-only mount (mounting needs root)")
fi

if [ ${#not_run[@]} -gt 0 ]; then
  skip "not run: ${not_run[*]}; the other cases passed"
fi
echo "PASS"
