#!/usr/bin/env bash
# SIGTERM and the close box (a WM_DELETE_WINDOW request, as a window manager
# sends it) at random moments of a recording session: each must end the
# program with status 0 and leave a finished Test.avi that every reader reads
# whole, with the header agreeing exactly.
# Usage: signals.sh PATH/TO/orvika [rounds of each]   (5 unless given;
# ORVIKA_SEED replays the moments of an earlier run)
source "$(dirname "$0")/../e2e/lib.bash"
rounds="${2:-5}"
seed_moments "SIGTERM and close box during a session: $rounds rounds each"
failed=0
for how in SIGTERM close-box; do
  for round in $(seq "$rounds"); do
    session_for_a_while 0.3 5.0
    if [ "$how" = SIGTERM ]; then kill -TERM "$app_pid"; else close_box; fi
    wait_app
    printf '%-9s round %d after %4s s: status %-4s ' "$how" "$round" "$delay" "$app_status"
    if readers Test.avi --finished && [ "$app_status" = 0 ]; then :; else failed=$((failed + 1)); fi
  done
done
echo "signals: $((2 * rounds - failed)) of $((2 * rounds)) rounds ended with status 0 and a complete file"
[ "$failed" = 0 ]
