# A display of the script's own: `own_display "$@"` runs the script again
# inside a fresh Xvfb, with the same arguments, unless it already runs in one.
# -noreset: Xvfb otherwise resets whenever its last client disconnects, and a
# client that connects during the reset (the program starting while an
# xdotool poll ends) is dropped, which Qt answers with an abort.
own_display() {
  [ -n "${ORVIKA_OWN_DISPLAY:-}" ] && return 0
  export ORVIKA_OWN_DISPLAY=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24 -noreset" bash "$0" "$@"
}
