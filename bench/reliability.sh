#!/usr/bin/env bash
# The fault scripts of tests/reliability/ on the release program, with the
# rounds the reliability figures were taken with unless rounds are given:
# kill -9 (10 rounds), SIGTERM and the close box (5 each), the two ways of
# losing the camera (1), a full disk (1; root only, left out otherwise).
# Usage: bench/reliability.sh [build dir] [rounds]
source "$(dirname "$0")/build.bash" "${1:-}"
release_build orvika
scripts=(kill9 signals lost_camera)
if [ "$(id -u)" = 0 ]; then scripts+=(disk_full); else echo "reliability: disk_full left out (needs root)"; fi
failed=()
for script in "${scripts[@]}"; do
  echo "== $script"
  bash "$repo_dir/tests/reliability/$script.sh" "$build/app/orvika" ${2:+"$2"} 2>/dev/null || failed+=("$script")
done
echo "reliability: ${#scripts[@]} scripts, failed: ${failed[*]:-none}"
[ ${#failed[@]} = 0 ]
