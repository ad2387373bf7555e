# What the running program holds, for the scripts that source lib.bash:
# its open descriptors and threads, read from /proc, as one line that two
# moments can be compared by.
held() {
  echo "$(ls "/proc/$app_pid/fd" | wc -l) descriptors, $(awk '/^Threads:/ { print $2 }' "/proc/$app_pid/status") threads"
}

