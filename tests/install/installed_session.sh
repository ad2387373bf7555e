#!/usr/bin/env bash
# The program installed into a prefix (by the install_prefix fixture), started
# from an empty folder as a menu would start it: the installed files are all
# there (the manual page as `man` finds it), the window names itself as its menu entry says and carries an icon, and
# a session started and stopped leaves Test.avi in that folder and nothing else.
# Usage: installed_session.sh PREFIX/bin/orvika
here="$(cd "$(dirname "$0")" && pwd)"
prefix="$(dirname "$(dirname "$(realpath "$1")")")"
source "$here/../e2e/lib.bash"

desktop="$prefix/share/applications/orvika.desktop"
for f in bin/orvika share/applications/orvika.desktop share/metainfo/orvika.metainfo.xml \
  share/icons/hicolor/scalable/apps/orvika.svg share/man/man1/orvika.1.gz share/doc/orvika/copyright \
  share/doc/orvika/changelog.Debian.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# `man orvika` finds the installed page where the prefix's manual pages are
# searched, and shows it without a warning.
man_err=$(mktemp)
page=$(MANPATH="$prefix/share/man" MANWIDTH=80 man --warnings orvika 2>"$man_err") || fail "man orvika: $(cat "$man_err")"
[ ! -s "$man_err" ] || fail "man orvika warns: $(cat "$man_err")"
rm -f "$man_err"
# (The first line is taken from the variable: under pipefail, `echo | head`
# fails now and then, when head is gone before echo has written the rest.)
first_line=${page%%$'\n'*}
[[ $first_line == 'ORVIKA(1) '* ]] || fail "man orvika shows: $first_line"
[ -x "$prefix/bin/orvika" ] || fail "bin/orvika is not executable"
for size in 16 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/orvika.png"
  [ -f "$png" ] || fail "not installed: the ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is $(identify -format '%wx%h' "$png")"
done

start_app 10
[ -f Test.avi ] || fail "Test.avi was not created at start in the folder the program was started from"

# The desktop groups the window with the entry whose StartupWMClass is the
# class of the window's WM_CLASS. The prefix is outside the icon theme's search
# path, so the icon is the one compiled into the program, in every size drawn.
identity=$(/usr/bin/python3 "$here/window_identity.py" "$window") || fail "could not read the window's properties"
wm_class=$(echo "$identity" | sed -n 1p)
icon_sizes=$(echo "$identity" | sed -n 2p)
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wm_class" ] && [ "$wm_class" = "$entry_class" ] ||
  fail "the window's WM_CLASS class is '$wm_class', the menu entry's StartupWMClass '$entry_class'"
[ "$icon_sizes" = "16x16 32x32 48x48 64x64 128x128 256x256" ] ||
  fail "the window's icon (_NET_WM_ICON) has the sizes '$icon_sizes'"
echo "WM_CLASS class '$wm_class', icon sizes $icon_sizes"

keys space          # Start, on the focused Start button
sleep 1.6
keys space          # Stop
sleep 0.3
keys Tab space      # EXIT
wait_app
[ "$app_status" = 0 ] || fail "exit status $app_status"
readers Test.avi --finished --test-camera --min 3 --max 10 || fail "the recording"
[ "$(ls -A)" = Test.avi ] || fail "the folder holds more than Test.avi: $(ls -A | tr '\n' ' ')"
echo "PASS"
