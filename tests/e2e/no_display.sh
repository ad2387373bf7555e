#!/usr/bin/env bash
# Started where there is no display (X11 or Wayland), the program says so in
# one line naming the displays Qt tried, in Qt's order, and ends with status
# 1, having written nothing. Qt 6.4 tries the platform of -platform, else of
# QT_QPA_PLATFORM, else Wayland and then X11 in a Wayland session (one with
# WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland), else X11; X11's display
# is -display's, else DISPLAY's.
set -euo pipefail
orvika="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
clean=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE)

# Each row: the environment and arguments, then what the line must name.
while IFS='|' read -r setting names; do
  eval "set -- $setting"
  status=0
  said="$("${clean[@]}" "$@" 2>&1 </dev/null)" || status=$?
  echo "$setting: status $status, said: $said"
  [ "$status" = 1 ] || { echo "FAIL: status $status, not 1"; exit 1; }
  [ "$(wc -l <<<"$said")" = 1 ] || { echo "FAIL: more than one line"; exit 1; }
  [ "$said" = "orvika: cannot open the display $names" ] || { echo "FAIL: the line does not say why"; exit 1; }
  [ -z "$(ls -A)" ] || { echo "FAIL: it left $(ls -A)"; exit 1; }
done <<EOF_ROWS
DISPLAY=:nowhere "$orvika"|:nowhere
"$orvika"|(DISPLAY is not set)
QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=nowhere "$orvika"|nowhere (Wayland)
QT_QPA_PLATFORM=wayland "$orvika"|(WAYLAND_DISPLAY is not set)
WAYLAND_DISPLAY=nowhere DISPLAY=:nowhere "$orvika"|nowhere (Wayland) or :nowhere
WAYLAND_DISPLAY=nowhere "$orvika"|nowhere (Wayland) or (DISPLAY is not set)
XDG_SESSION_TYPE=wayland "$orvika"|(WAYLAND_DISPLAY is not set) or (DISPLAY is not set)
XDG_SESSION_TYPE=x11 DISPLAY=:nowhere "$orvika"|:nowhere
WAYLAND_DISPLAY=nowhere DISPLAY=:nowhere "$orvika" -platform xcb|:nowhere
QT_QPA_PLATFORM=wayland DISPLAY=:nowhere "$orvika" --platform xcb -display :elsewhere|:elsewhere
DISPLAY=:nowhere "$orvika" -platform nosuchplatform|(Qt platform nosuchplatform)
EOF_ROWS
echo "PASS"
