#!/usr/bin/env bash
# SIGTERM and the close box (a WM_DELETE_WINDOW request, as a window manager
# sends it) at random moments of a recording session: each must end the
# program with status 0 and leave a finished Test.avi that every reader reads
# whole, with the header agreeing exactly.
# Usage: bench/signals.sh [build dir] [rounds of each]
source "$(dirname "$0")/reliability_lib.bash"
rounds="${2:-5}"
seed=${ORVIKA_SEED:-$$}
RANDOM=$seed
close_box="$bench_dir/../tests/e2e/close_window.py"
echo "SIGTERM and close box during a session: $rounds rounds each (ORVIKA_SEED=$seed)"
failed=0
for how in SIGTERM close-box; do
  for round in $(seq "$rounds"); do
    work="$(mktemp -d)"
    cd "$work"
    start_app
    keys space                     # Start
    delay=$(random_seconds 0.3 5.0)
    sleep "$delay"
    if [ "$how" = SIGTERM ]; then kill -TERM "$app_pid"; else /usr/bin/python3 "$close_box" "$window"; fi
    wait_app
    printf '%-9s round %d after %4s s: status %-4s ' "$how" "$round" "$delay" "$app_status"
    if readers Test.avi --finished && [ "$app_status" = 0 ]; then :; else failed=$((failed + 1)); fi
    cd /; rm -rf "$work"
  done
done
echo "signals: $((2 * rounds - failed)) of $((2 * rounds)) rounds ended with status 0 and a complete file"
[ "$failed" = 0 ]
