# The desktop's notifications under the program, for the scripts that source
# lib.bash: a session bus of the script's own and, on it, the tests'
# notification service (notification_service.py), which writes each Notify
# call it gets to $notices_log. Without dbus-daemon or Python's GObject
# binding (python3-gi) the script is skipped (77).

command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed"
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"

notices_log="$marks/notices.jsonl"
bus_pid=""
service_pid=""
at_exit() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  [ -z "$bus_pid" ] || kill -CONT "$bus_pid" 2>/dev/null || true
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}

# A session bus of its own (a new one each call), as DBUS_SESSION_BUS_ADDRESS
# for the programs started after.
session_bus() {
  local socket="$marks/bus.$RANDOM$RANDOM"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$socket"
  dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile --nosyslog >>"$marks/bus.log" 2>&1 &
  bus_pid=$!
  wait_until 5 test -S "$socket" || fail "the session bus did not start"
}

# The notification service on that bus, answering or silent (see
# notification_service.py); its log starts empty.
notification_service() {
  local ready="$marks/service-ready.$RANDOM"
  : >"$notices_log"
  /usr/bin/python3 "$e2e_dir/notification_service.py" "$notices_log" "$1" "$ready" &
  service_pid=$!
  wait_until 10 test -e "$ready" || fail "the notification service did not come up"
}

# Ends the bus and its service.
end_bus() {
  [ -z "$service_pid" ] || { kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; }
  [ -z "$bus_pid" ] || { kill "$bus_pid" 2>/dev/null; wait "$bus_pid" 2>/dev/null || true; }
  service_pid="" bus_pid=""
}

# Runs the Python checks on stdin with `notices`, the calls the service got,
# and `fail(text)`.
judge_notices() {
  /usr/bin/python3 -c "
import re, sys
sys.path.insert(0, '$e2e_dir')
from notification_service import calls
notices = calls('$notices_log')
def fail(text):
    print('notifications got:', file=sys.stderr)
    for n in notices:
        print(' ', n, file=sys.stderr)
    sys.exit('FAIL: ' + text)
$(cat)
"
}
