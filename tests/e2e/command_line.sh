#!/usr/bin/env bash
# The command line, with no display: --help and --version answer on stdout
# with status 0; an option or argument the program does not take gives one
# line on stderr naming it, with the hint, and status 2; output that cannot
# be written fails. Nothing is created. Then Qt's own options still reach
# Qt: -platform offscreen runs the program without a display.
set -euo pipefail
orvika="$(realpath "$1")"
e2e_dir="$(cd "$(dirname "$0")" && pwd)"
export LSAN_OPTIONS="suppressions=$e2e_dir/../lsan.supp" G_SLICE=always-malloc # as lib.bash
work="$(mktemp -d)"
pid=""
trap '[ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE)
hint="; try 'orvika --help'"
version=$(sed -n 's/^project(orvika VERSION \([0-9.]*\).*/\1/p' "$e2e_dir/../../CMakeLists.txt")

# Each row: the arguments; the status; what stdout holds (a grep -E pattern
# for each line it must have, "" for nothing); the whole of stderr.
check() {
  local arguments="$1" status="$2" stdout="$3" stderr="$4" got_status=0
  eval "set -- $arguments"
  "${no_display[@]}" "$orvika" "$@" >out 2>err || got_status=$?
  echo "orvika $arguments: status $got_status, $(wc -l <out) lines out, stderr: $(cat err)"
  [ "$got_status" = "$status" ] || fail "orvika $arguments: status $got_status, not $status"
  [ "$(cat err)" = "$stderr" ] || fail "orvika $arguments: stderr is '$(cat err)', not '$stderr'"
  if [ -z "$stdout" ]; then
    [ ! -s out ] || fail "orvika $arguments: wrote on stdout: $(cat out)"
  else
    local pattern
    while IFS= read -r pattern; do
      grep -qE -- "$pattern" out || { cat out; fail "orvika $arguments: stdout has no line like '$pattern'"; }
    done <<<"$stdout"
  fi
  rm -f out err
  [ -z "$(ls -A)" ] || fail "orvika $arguments: it left $(ls -A)"
}

help_lines='^Usage: orvika \[OPTION\]\.\.\.$
Test\.avi in the current directory
^Test\.avi that holds frames is first kept beside it
ORVIKA_DISK_RESERVE
^  -h, --help +display this help and exit$
^      --version +output version information and exit$
ORVIKA_CAMERA
/dev/video2
^Full documentation: man orvika$'

check "--help" 0 "$help_lines" ""
check "-h" 0 "$help_lines" ""
check "-help" 0 "$help_lines" ""
check "--version" 0 "^orvika ${version//./\\.}$
MIT" ""
check "-platform offscreen --version" 0 "^orvika " ""
check "--bogus" 2 "" "orvika: unknown option '--bogus'$hint"
check "-x" 2 "" "orvika: unknown option '-x'$hint"
check "--bogus=1 --help" 2 "" "orvika: unknown option '--bogus=1'$hint"
check "--help=yes" 2 "" "orvika: unexpected value after '--help'$hint"
check "-platform" 2 "" "orvika: missing value after '-platform'$hint"
check "Test.avi" 2 "" "orvika: unexpected argument 'Test.avi'$hint"
check "-- --help" 2 "" "orvika: unexpected argument '--help'$hint"

# Output that cannot be written.
status=0
"${no_display[@]}" "$orvika" --help >/dev/full 2>err || status=$?
echo "orvika --help >/dev/full: status $status, stderr: $(cat err)"
[ "$status" = 1 ] && [ "$(cat err)" = "orvika: cannot write to the standard output: No space left on device" ] \
  || fail "a help that cannot be written: status $status"
rm -f err

# Qt's own option: the program runs on the platform it names, with no
# display, until SIGTERM closes it as EXIT does.
ORVIKA_CAMERA=none "${no_display[@]}" "$orvika" -platform offscreen 2>err &
pid=$!
for _ in $(seq 200); do
  [ -f Test.avi ] || ! kill -0 "$pid" 2>/dev/null && break
  sleep 0.1
done
[ -f Test.avi ] || { cat err; fail "-platform offscreen: the program did not start"; }
sleep 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
echo "orvika -platform offscreen: status $status"
[ "$status" = 0 ] || { cat err; fail "-platform offscreen: status $status"; }
echo "PASS"
