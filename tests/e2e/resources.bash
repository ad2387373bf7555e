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


# The program's memory over many cycles, for the scripts that cycle a camera:
# its resident memory (VmRSS) and its mappings of the camera's buffers. A
# leak that holds no descriptor or thread (a bus message, a sample, caps, a
# frame's copy) shows only here, or at the end in the leak checker's report.
#
# AddressSanitizer keeps what the program frees in a quarantine, 256 MB by
# default, before it hands the memory out again: until that is full, VmRSS
# grows by several MB a second as if the program leaked every frame. A script
# that judges the program's memory calls small_quarantine before it starts
# the program: 16 MB, some seconds of what this program frees while it
# streams, is full within the warm-up, after which VmRSS keeps level.
small_quarantine() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"
}

# watch_memory starts a look at the running program every 0.2 s, its VmRSS
# and how many mappings of the camera's buffers it has ($1: their name in
# /proc/PID/maps, memfd:fake-v4l2 for the tests' V4L2 camera, memfd:pipewire
# for PipeWire's), into a file of the harness's own, until memory_kept. A
# script that cycles the camera gives, after the name, a command that prints
# how many cycles there have been (`fake_says unplugs`): each look then
# notes the cycle it fell in, and memory_kept judges the memory per cycle.
memory_watch="" memory_looks=""
watch_memory() {
  local pid=$app_pid name=$1
  shift
  local counter=("$@")
  memory_looks="$marks/memory.$RANDOM$RANDOM"
  (
    while rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$rss" ]; do
      cycle=-1
      [ ${#counter[@]} = 0 ] || cycle=$("${counter[@]}" 2>/dev/null) || true
      echo "$(date +%s.%N) $rss $(grep -c -F -- "$name" "/proc/$pid/maps" 2>/dev/null || true) ${cycle:--1}"
      sleep 0.2
    done >"$memory_looks"
  ) &
  memory_watch=$!
}

# Ends the looks and judges them: the time watched is cut into six spans,
# and each span's least VmRSS (what the program holds between a frame's
# transient allocations) and least count of mappings is taken. A line is
# fitted through the six least VmRSS: its rise over the time watched must
# stay within the room given ($1 kB, 8 MB unless given). Mappings are
# counted exactly: the least of the last span must be no more than the
# largest least of the first three (a span may see the camera away, or
# PipeWire restarting, at every look, or never). Says the figures; fails the
# script on a rise.
#
# The room is for the allocator's caches and the sanitizer's own
# bookkeeping. On two loaded cores the clean program rose by at most about
# 4 MB under ASan (with the small quarantine, over 24 s of refusals of a busy
# camera) and 4.3 MB under
# ThreadSanitizer, whose records of each new thread and lock grow for a
# while, over 45 Start/Stop sessions; a copy of a 640x480 YUYV frame (600 kB)
# kept per cycle rises by some 16 MB over the 27 returns the V4L2 hot-plug
# script watches, and 27 MB over 45 sessions. A leak of a few hundred bytes a
# cycle (a bus message, caps) is below what VmRSS shows: the leak checker
# reports those when the program ends.
#
# Under ThreadSanitizer the rise is said but not judged: its shadow memory
# and its records of each thread's accesses grow with the run (12.6 MB over
# the 20 PipeWire rounds, where ASan's run rose by 3.8 MB), so resident
# memory is the sanitized run's to judge; the mappings are judged in both.
#
# Watched with a count of cycles, the memory is judged per cycle as well:
# each whole cycle's least VmRSS is taken (the first and the last, partly
# watched, left out), at least 30 cycles are needed, and the slope of a line
# fitted through them may be no more than $2 kB a cycle (160 unless given).
# A picture of 320x240 (230 kB) kept per cycle, which the whole run's room
# hides over 27 cycles, rose by 331 kB a cycle over the V4L2 camera's 31
# returns and 289 kB over 44 sessions; the clean program by 99 and 11 kB
# (two loaded cores, ASan), the allocator's caches and a cycle's few looks.
memory_kept() {
  local bound=${1:-8000} per_cycle=${2:-160} verdict
  # (the program itself: $orvika may be the fake camera's wrapper, a script)
  [[ $(ldd "${orvika_binary:-$orvika}" 2>/dev/null) == *libtsan* ]] && bound=-1 per_cycle=-1 # not judged
  kill "$memory_watch" 2>/dev/null || true
  wait "$memory_watch" 2>/dev/null || true
  verdict=$(awk -v bound="$bound" -v per_cycle="$per_cycle" '
    BEGIN { n = 0 }
    NF == 4 {
      t[n] = $1; rss[n] = $2; maps[n] = $3; n++
      if ($4 >= 0) {
        c = $4 + 0; counted = 1
        if (!(c in cycle_least) || $2 < cycle_least[c]) cycle_least[c] = $2
        if (first_cycle == "" || c < first_cycle) first_cycle = c
        if (last_cycle == "" || c > last_cycle) last_cycle = c
      }
    }
    END {
      if (n < 30) { print "FAIL only " n " looks at the program"; exit }
      spans = 6; t0 = t[0]; t1 = t[n - 1]
      for (i = 0; i < n; i++) {
        s = int((t[i] - t0) * spans / (t1 - t0 + 1e-6))
        if (!(s in least) || rss[i] < least[s]) least[s] = rss[i]
        if (!(s in fewest) || maps[i] < fewest[s]) fewest[s] = maps[i]
      }
      for (s = 0; s < spans; s++) {
        if (!(s in least)) { print "FAIL no look in a sixth of the time watched"; exit }
        x = (s + 0.5) / spans; sx += x; sy += least[s]; sxx += x * x; sxy += x * least[s]
        line = line (s ? ", " : "") least[s]
        counts = counts (s ? ", " : "") fewest[s]
        if (s < 3 && fewest[s] > early) early = fewest[s]
      }
      rise = (spans * sxy - sx * sy) / (spans * sxx - sx * sx)
      said = sprintf("%d looks over %.0f s; least VmRSS a sixth (kB): %s, a rise of %d kB; least mappings a sixth: %s",
                     n, t1 - t0, line, rise, counts)
      if (counted) {
        m = 0; cx = 0; cy = 0; cxx = 0; cxy = 0
        for (c = first_cycle + 1; c < last_cycle; c++) {
          if (!(c in cycle_least)) continue
          m++; cx += c; cy += cycle_least[c]; cxx += c * c; cxy += c * cycle_least[c]
        }
        slope = m > 1 ? (m * cxy - cx * cy) / (m * cxx - cx * cx) : 0
        said = said sprintf("; %d whole cycles watched, least VmRSS a cycle rising %.0f kB a cycle", m, slope)
      }
      if (bound < 0) said = said " (VmRSS not judged under ThreadSanitizer)"
      if (bound >= 0 && rise > bound) print "FAIL " said " (VmRSS rose more than " bound " kB)"
      else if (counted && m < 30) print "FAIL " said " (fewer than 30 cycles)"
      else if (counted && per_cycle >= 0 && slope > per_cycle) print "FAIL " said " (more than " per_cycle " kB a cycle)"
      else if (fewest[spans - 1] > early) print "FAIL " said " (more mappings of the camera'"'"'s buffers)"
      else print "OK " said
    }' "$memory_looks")
  echo "memory: ${verdict#* }"
  [ "${verdict%% *}" = OK ] || fail "the program's memory grew over the cycles: ${verdict#* }"
}
