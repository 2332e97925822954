#!/bin/sh
# Starts a window program (the command line given) with no display to show it on: it must say
# so on standard error and end with status 2.
error=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" 2>&1 >/dev/null)
status=$?
printf '%s\n' "$error"
case $error in
  *"cannot open a window: no X11 or Wayland display"*) ;;
  *) echo "no message that the display is missing" >&2; exit 1 ;;
esac
if [ "$status" -ne 2 ]; then
  echo "status $status, not 2" >&2
  exit 1
fi
