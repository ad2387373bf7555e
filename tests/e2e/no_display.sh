#!/usr/bin/env bash
# Started where there is no display (X11 or Wayland), the program says so in
# one line naming the display it was asked for, and ends with status 1,
# having written nothing.
set -euo pipefail
orvika="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Each case: the display asked for, and what the line must name.
for display in :nowhere unset wayland:nowhere wayland:unset; do
  case "$display" in
    unset) set -- env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvika"; names="(DISPLAY is not set)" ;;
    wayland:unset) set -- env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland "$orvika"
      names="(WAYLAND_DISPLAY is not set)" ;;
    wayland:*) set -- env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="${display#wayland:}" "$orvika"
      names="${display#wayland:} (Wayland)" ;;
    *) set -- env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$orvika"; names="$display" ;;
  esac
  status=0
  said="$("$@" 2>&1)" || status=$?
  echo "DISPLAY $display: status $status, said: $said"
  [ "$status" = 1 ] || { echo "FAIL: status $status, not 1"; exit 1; }
  [ "$(wc -l <<<"$said")" = 1 ] || { echo "FAIL: more than one line"; exit 1; }
  [ "$said" = "orvika: cannot open the display $names" ] || { echo "FAIL: the line does not say why"; exit 1; }
  [ -z "$(ls -A)" ] || { echo "FAIL: it left $(ls -A)"; exit 1; }
done
echo "PASS"
