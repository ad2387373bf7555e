#!/usr/bin/env bash
# Started where there is no display, the program says so in one line and
# ends with status 1, having written nothing.
set -euo pipefail
orvika="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

for display in :nowhere unset; do
  if [ "$display" = unset ]; then
    set -- env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvika"
  else
    set -- env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$orvika"
  fi
  status=0
  said="$("$@" 2>&1)" || status=$?
  echo "DISPLAY $display: status $status, said: $said"
  [ "$status" = 1 ] || { echo "FAIL: status $status, not 1"; exit 1; }
  [ "$(wc -l <<<"$said")" = 1 ] || { echo "FAIL: more than one line"; exit 1; }
  [[ "$said" == "orvika: cannot open the display"* ]] || { echo "FAIL: the line does not say why"; exit 1; }
  [ -z "$(ls -A)" ] || { echo "FAIL: it left $(ls -A)"; exit 1; }
done
echo "PASS"
