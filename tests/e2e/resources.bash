# What the running program holds, for the scripts that source lib.bash:
# its open descriptors and threads, read from /proc, as one line that two
# moments can be compared by.
held() {
  echo "$(ls "/proc/$app_pid/fd" | wc -l) descriptors, $(awk '/^Threads:/ { print $2 }' "/proc/$app_pid/status") threads"
}

# Like wait_said, with a limit of $3 seconds: waits until the program's log
# holds $1 at least $2 times.
wait_said_within() {
  local deadline=$(( $(date +%s) + $3 ))
  while [ "$(grep -c -- "$1" "$app_log" || true)" -lt "$2" ]; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      cat "$app_log"
      fail "the program did not say \"$1\" $2 times within $3 s"
    fi
    sleep 0.05
  done
}
