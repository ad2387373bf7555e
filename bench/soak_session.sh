#!/usr/bin/env bash
# One long recorded session of the program with a camera that stays, comes
# and goes, or stays away, printing what the program holds once a sample
# period: open descriptors, threads and resident memory, and how many times
# the camera was said unplugged and back. At the end: Stop, EXIT, and the
# recording judged by the AVI readers. bench/soak.sh builds the release
# program and runs this; see bench/README.md.
#
# Usage: soak_session.sh PROGRAM CASE [MINUTES] [SAMPLE_SECONDS]
#   present     the tests' V4L2 camera, streaming all along
#   flaky       the same camera unplugged every SOAK_FRAMES frames (90) and
#               back SOAK_AWAY_MS later (1500)
#   away        the same camera unplugged after 60 frames, never back
#   startstop   the same camera, Start and Stop every SOAK_EVERY seconds (3)
#   pipewire    a PipeWire virtual camera removed every SOAK_EVERY seconds (5)
#               and made again 1.5 s later
#   pipewire-away  the same camera removed after 5 s, never made again
# With SOAK_RETURNS=N (flaky, pipewire) the session ends instead once the
# camera was said back N times (the V4L2 camera is then unplugged N times
# only), MINUTES being the most it may take: the soak fails if the camera was
# not back that often by then. Samples also give the mappings of the camera's
# shared buffers and whether the camera was there or away; the first and last
# samples of each are repeated at the end.
source "$(dirname "$0")/../tests/e2e/lib.bash"
case_name=${2:?case}
minutes=${3:-60}
sample=${4:-60}
app_log="$work/app.log"
helper=""

case "$case_name" in
  present | flaky | away | startstop)
    source "$e2e_dir/fake_camera.bash"
    fake_camera /dev/video58
    export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30"
    case "$case_name" in
      flaky) export FAKE_V4L2_UNPLUG_AFTER=${SOAK_FRAMES:-90} FAKE_V4L2_REPLUG_MS=${SOAK_AWAY_MS:-1500} \
           FAKE_V4L2_UNPLUGS=${SOAK_RETURNS:-0} ;;
      away) export FAKE_V4L2_UNPLUG_AFTER=60 FAKE_V4L2_REPLUG_MS=2000000000 ;;
    esac
    ;;
  pipewire | pipewire-away)
    source "$e2e_dir/pipewire.bash"
    camera_node soak-camera "Soak Camera" || fail "no PipeWire camera"
    ;;
  *) fail "unknown case $case_name" ;;
esac

start_app 60
pid=$app_pid
keys space # Start
running=1

if [ "$case_name" = pipewire-away ]; then
  sleep 5
  unplug_node soak-camera
elif [ "$case_name" = pipewire ]; then
  (
    while sleep "${SOAK_EVERY:-5}"; do
      id=$(node_id soak-camera)
      [ -n "$id" ] && pw-cli destroy "$id" >/dev/null 2>&1
      sleep 1.5
      camera_node soak-camera "Soak Camera" || true
    done
  ) &
  helper=$!
fi

said() { grep -c -- "$1" "$app_log" || true; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
threads() { awk '/^Threads:/ { print $2 }' "/proc/$pid/status"; }
fds() { ls "/proc/$pid/fd" | wc -l; }
# The mappings of the camera's shared buffers: the tests' V4L2 camera's memfd
# (its buffers, its device events), or PipeWire's memfds; and all mappings.
case "$case_name" in
  pipewire*) shared_name='memfd:pipewire' ;;
  *) shared_name='memfd:fake-v4l2' ;;
esac
maps() { grep -c -- "$shared_name" "/proc/$pid/maps" || true; }
mappings() { wc -l <"/proc/$pid/maps"; }
# Whether the camera is there (its node listed, the V4L2 camera plugged in
# and streaming) or away at a sample: what the program holds differs.
camera_state() {
  case "$case_name" in
    pipewire*) [ -n "$(node_id soak-camera)" ] && echo there || echo away ;;
    *) if [ "$(fake_says present)" = 0 ]; then echo away
       elif [ "$(fake_says streaming)" = 1 ]; then echo there
       else echo opening; fi ;;
  esac
}
samples="$work/samples"
sample_line() {
  printf '%8d %6d %8d %9d %5d %8d %9d %6d %7s\n' $(( $1 - t0 )) "$(fds)" "$(threads)" "$(rss_kb)" \
    "$(maps)" "$(mappings)" "$(said 'was unplugged')" "$(said 'is back')" "$(camera_state)" | tee -a "$samples"
}

returns=${SOAK_RETURNS:-}
echo "soak: $case_name ${returns:+until $returns returns, at most }$minutes min, a sample every $sample s;" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
printf '%8s %6s %8s %9s %5s %8s %9s %6s %7s\n' seconds fds threads rss_kb maps mappings unplugged back camera
t0=$(date +%s)
end=$(( t0 + $(awk -v m="$minutes" "BEGIN { print int(m * 60) }") ))
next=$t0
toggle=$(( t0 + ${SOAK_EVERY:-3} ))
while :; do
  now=$(date +%s)
  kill -0 "$pid" 2>/dev/null || fail "the program ended during the soak, after $(said 'is back') returns"
  if [ "$now" -ge "$next" ]; then
    sample_line "$now"
    next=$(( next + sample ))
  fi
  if [ -n "$returns" ] && [ "$(said 'is back')" -ge "$returns" ]; then
    # The V4L2 camera is unplugged that many times only (see below): it
    # now stays, streaming.
    sleep 3
    sample_line "$(date +%s)"
    break
  fi
  if [ "$now" -ge "$end" ]; then
    [ -z "$returns" ] || fail "the camera was back $(said 'is back') times in $minutes min, not $returns"
    break
  fi
  if [ "$case_name" = startstop ] && [ "$now" -ge "$toggle" ]; then
    xdotool windowfocus "$window" 2>/dev/null || true
    keys space
    running=$(( 1 - running ))
    toggle=$(( now + ${SOAK_EVERY:-3} ))
  fi
  sleep 1
done

[ -n "$helper" ] && { kill "$helper" 2>/dev/null || true; wait "$helper" 2>/dev/null || true; }
xdotool windowfocus "$window" 2>/dev/null || true
[ "$running" = 1 ] && keys space # Stop
sleep 1
keys Tab space # EXIT
wait_app
# The first and the last sample taken with the camera there, and away.
for state in there away; do
  awk -v s="$state" '$9 == s { if (!n++) first = $0; last = $0 }
    END { if (n) printf "soak: camera %s, %d samples; first: %s\nsoak: camera %s, last:            %s\n", s, n, first, s, last }' "$samples"
done
echo "soak: exit status $app_status; lines said other than unplugged and back:"
grep -E '^orvika: ' "$app_log" | grep -v -e 'was unplugged' -e 'is back' | sort | uniq -c | head -20 || true
verdict=0
readers Test.avi --finished --min 1 || verdict=1
echo "soak: recording $([ $verdict = 0 ] && echo read whole || echo NOT read whole)"
[ "$app_status" = 0 ] && [ $verdict = 0 ]
