# What the running program holds, for the scripts that source lib.bash:
# its open descriptors and threads, read from /proc, as one line that two
# moments can be compared by.
held() {
  echo "$(ls "/proc/$app_pid/fd" | wc -l) descriptors, $(awk '/^Threads:/ { print $2 }' "/proc/$app_pid/status") threads"
}


# The least the program held over two seconds (twenty looks a tenth of a
# second apart), as held() says it: a look taken while the program is in the
# middle of opening a camera sees, for a moment, what that attempt holds.
least_held() {
  local fds='' threads='' f t
  for _ in $(seq 20); do
    f=$(ls "/proc/$app_pid/fd" | wc -l)
    t=$(awk '/^Threads:/ { print $2 }' "/proc/$app_pid/status")
    { [ -z "$fds" ] || [ "$f" -lt "$fds" ]; } && fds=$f
    { [ -z "$threads" ] || [ "$t" -lt "$threads" ]; } && threads=$t
    sleep 0.1
  done
  echo "$fds descriptors, $threads threads"
}
