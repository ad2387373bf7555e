#!/usr/bin/env bash
# The desktop's notifications of the recording, under a notification service
# of the tests' own. A recording that cannot start (Test.avi a directory) and
# one that fails on the way (the file-size limit, which the disk's own "file
# too large" follows as a full disk would) are each one urgent notification
# naming the file and the reason, as the line on stderr does. What the user
# does is not news: the abort key's line (Escape during the session) is said
# on stderr and not notified.
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/notices.bash"

app_log="$work/app.log"
session_bus
notification_service answering

# Test.avi a directory, in a folder whose name the service would read as
# markup; Escape in the window during the session.
mkdir -p "$work/R&D <one>/Test.avi" && cd "$work/R&D <one>"
: >"$app_log"
start_app 20
keys space  # Start
sleep 1
keys Escape # the abort key
wait_said "capture ended by the abort key" 1
keys space  # Stop
sleep 0.3
keys Tab space # EXIT
wait_app
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
refused="orvika: cannot record into $(pwd -P)/Test.avi: Is a directory; this window will not record"
grep -qxF "$refused" "$app_log" || { cat "$app_log"; fail "the refusal was not said"; }
FILE="$(pwd -P)/Test.avi" judge_notices <<'PY'
import html, os
path = html.escape(os.environ["FILE"], quote=False)  # the service reads markup in a body
if len(notices) != 1:
    fail(f"{len(notices)} notifications, not the refusal alone (the abort key is the user's doing)")
n = notices[0]
if n["summary"] != "The recording cannot start" or n["hints"].get("urgency") != 2:
    fail("the refusal is not an urgent notification that the recording cannot start")
if not re.fullmatch(r"\d\d:\d\d:\d\d \u2014 " + re.escape(f"{path} cannot be recorded into: Is a directory.") + ".*",
                    n["body"]):
    fail("the refusal does not name the time, the file and the reason")
if (n["app_name"], n["app_icon"], n["hints"].get("desktop-entry")) != ("Orvika", "orvika", "orvika"):
    fail("not under the program's name, icon and desktop entry")
print("refused:", n["summary"], "|", n["body"])
PY
cd "$work"

# The file-size limit (512 KiB, about two frames): writes fail with EFBIG.
: >"$app_log"
: >"$notices_log"
app_as=(bash -c 'trap "" XFSZ; ulimit -f 512; exec "$@"' limited)
start_app 20
keys space # Start
wait_said "cannot write to" 1 20
keys space # Stop
wait_recording_stopped Test.avi
keys Tab space # EXIT
wait_app
app_as=()
[ "$app_status" = 0 ] || { cat "$app_log"; fail "exit status $app_status"; }
line="^orvika: cannot write to $(pwd -P)/Test.avi: File too large; the recording stops, (the file keeps [a-z0-9 ]+)\$"
[[ "$(said_lines "$app_log")" =~ $line ]] || { cat "$app_log"; fail "the failed write was not said in its one line"; }
FILE="$(pwd -P)/Test.avi" KEPT="${BASH_REMATCH[1]}" judge_notices <<'PY'
import os
path, kept = os.environ["FILE"], os.environ["KEPT"]
if len(notices) != 1:
    fail(f"{len(notices)} notifications, not the failed write alone")
n = notices[0]
if n["summary"] != "The recording stopped" or n["hints"].get("urgency") != 2:
    fail("the failed write is not an urgent notification that the recording stopped")
if not n["body"].endswith(f"{path} could not be written: File too large. The recording stops; {kept}."):
    fail(f"the failed write does not name the file, the reason and what the file keeps ({kept})")
print("failed:", n["summary"], "|", n["body"])
PY
echo "PASS"
