#!/usr/bin/env bash
# A V4L2 camera unplugged during a session that comes back taken by another
# program: busy when it is opened, when its format is set, or when it is
# started. Each way the program says the unplug, then the refusal once, and
# keeps trying each second without saying it again; once the other program
# lets the camera go, the picture comes back by itself and the return is
# said, once the camera streams. The recording shows the moving picture, the
# still one, and the moving one again. Taken at its format or its start, a
# refusal that lasts leaves no descriptor, thread, memory or mapping of the
# camera's buffers behind per try, and is tried once a second, not faster.
# (Taken at its start, the camera is refused at STREAMON for the USB bus's
# bandwidth, ENOSPC, which GStreamer 1.22 reports as a failed buffer
# allocation without the reason: the program says both in plain words.)
source "$(dirname "$0")/lib.bash"
source "$e2e_dir/fake_camera.bash"
source "$e2e_dir/resources.bash"
fake_camera /dev/video54

app_log="$work/app.log"
busy="$work/taken"
export FAKE_V4L2_MODES="YUYV:640x480@30,320x240@30" FAKE_V4L2_FAULT_FILE="$busy"
export FAKE_V4L2_UNPLUG_AFTER=60 FAKE_V4L2_REPLUG_MS=300
export QT_LOGGING_RULES="orvika.capture.info=true" # each try's "not back yet"
camera='orvika: camera "Fake USB Camera (/dev/video54)"'
small_quarantine

# Each row: the fault, the words said of the refusal, and what the refusal's
# line must say in its details (the reason the driver gave, or for STREAMON
# the buffer pool GStreamer could not start).
for row in "busy-open|is busy: another program has it open|Device or resource busy" \
           "busy-format|is busy: another program has it open|S_FMT failed.*Device or resource busy" \
           "busy-stream|cannot start streaming: its USB bus has not the bandwidth left for it, or its buffers could not be had|Failed to allocate required memory\..*Buffer pool activation failed"; do
  fault=${row%%|*} rest=${row#*|}
  words=${rest%%|*} details=${rest#*|}
  echo "== taken at $fault"
  rm -f Test.avi "$busy" "$app_log" "$fake_state"
  export FAKE_V4L2_FAULT=$fault
  start_app 20
  keys space # Start
  wait_until 10 fake_is streaming 1 || { cat "$app_log"; fail "$fault: the camera did not stream after Start"; }
  touch "$busy" # another program is about to take the camera
  wait_said "$camera was unplugged" 1 20
  wait_said "$camera $words" 1 20
  sleep 3.5 # tried again three times meanwhile
  [ "$(grep -c -- "$camera $words" "$app_log")" = 1 ] || { cat "$app_log"; fail "$fault: the refusal said more than once"; }
  grep -F -- "$camera $words (" "$app_log" | grep -Eq -- "$details" ||
    { cat "$app_log"; fail "$fault: the refusal is not said as the camera's being taken"; }
  [ "$(grep -c -- "$camera is back" "$app_log")" = 0 ] || { cat "$app_log"; fail "$fault: said back while busy"; }
  if [ "$fault" != busy-open ]; then
    # Taken at its format or its start, the camera is opened again and again
    # and each refused pipeline dropped: after some 25 s more of refusals the
    # program holds no more than after the first few. (Taken at its start,
    # it may hold a few descriptors more early in the refusal than later:
    # less is no leak.)
    before=$(least_held)
    said_before=$(grep -c -- "is not back yet:" "$app_log" || true)
    read -r opens_before streamons_before <<<"$(fake_says opens) $(fake_says streamon)"
    tried_from=$(date +%s%N)
    watch_memory memfd:fake-v4l2
    sleep 24
    # The tries as the camera counts them: each opens it once (and, taken
    # at its start, is refused at STREAMON once).
    read -r opens_after streamons_after <<<"$(fake_says opens) $(fake_says streamon)"
    seconds=$(( ($(date +%s%N) - tried_from) / 1000000000 ))
    tries=$(( opens_after - opens_before ))
    said=$(( $(grep -c -- "is not back yet:" "$app_log" || true) - said_before ))
    echo "$fault: the camera was opened $tries times, refused $(( streamons_after - streamons_before )) STREAMONs; the program said $said tries"
    if [ "$fault" = busy-stream ] && [ $(( streamons_after - streamons_before - tries )) -gt 1 ]; then
      fail "$fault: $(( streamons_after - streamons_before )) STREAMONs for $tries opens"
    fi
    after=$(least_held)
    memory_kept
    echo "$fault: held $before, then $after"
    read -r fds_before _ threads_before _ <<<"$before"
    read -r fds_after _ threads_after _ <<<"$after"
    [ "$fds_after" -le "$fds_before" ] && [ "$threads_after" -le "$threads_before" ] ||
      { cat "$app_log"; fail "$fault: held $before, then $after after some 25 s of refusals"; }
    # Once a second: a loaded machine may look late, never early.
    echo "$fault: tried $tries times in $seconds s"
    [ "$tries" -ge $(( seconds / 3 )) ] && [ "$tries" -le $(( seconds + 2 )) ] ||
      { cat "$app_log"; fail "$fault: tried $tries times in $seconds s, not once a second"; }
  fi
  rm "$busy" # the other program lets it go
  wait_said "$camera is back" 1 20
  [ "$(fake_says streaming)" = 1 ] || fail "$fault: said back, but the camera does not stream"
  sleep 2
  keys space # Stop
  sleep 0.5
  keys Tab space # EXIT
  wait_app
  [ "$app_status" = 0 ] || { cat "$app_log"; fail "$fault: exit status $app_status"; }
  said=$(camera_problems "$app_log" | sed -E 's/^(orvika: camera "[^"]*" [^(]*) \(.*/\1/')
  expected="$camera was unplugged
$camera $words
$camera is back"
  [ "$said" = "$expected" ] || { cat "$app_log"; fail "$fault: expected unplugged, busy, back, once each: $said"; }
  readers Test.avi --finished --min 15 --came-back 3 || fail "$fault: the recording"
done
echo "PASS"
