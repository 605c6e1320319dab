#!/usr/bin/env bash
# app-hotkeys.sh popup|capture: the running app's global hot keys.
#   popup:   Super+Shift+C opens the popup, pressing it again closes it.
#   capture: Super+Alt+Shift+3 captures the 1920x1080 display into history.json at once.
source "$(dirname "$0")/../lib.sh"
mode=${1:?popup or capture}

visible_windows() { xdotool search --onlyvisible --pid "$TANDREL_PID" 2>/dev/null | wc -l; }
no_visible_window() { [ "$(visible_windows)" -eq 0 ]; }
some_visible_window() { [ "$(visible_windows)" -gt 0 ]; }
image_entries() { jq '[.items[] | select(.kind == "image")] | length' "$HISTORY" 2>/dev/null || echo 0; }
has_image_entry() { [ "$(image_entries)" -gt 0 ]; }

start_tandrel
# Start-up has finished, hot keys included, once a copy is recorded.
sync_copy
no_visible_window || fail "a window is visible before any hot key"

case "$mode" in
popup)
  xdotool key super+shift+c
  wait_for "Super+Shift+C did not open the popup" some_visible_window
  popup_visible || fail "the visible window is not the popup"
  xdotool key super+shift+c
  wait_for "Super+Shift+C did not close the popup" no_visible_window
  ;;
capture)
  xdotool key super+alt+shift+3
  wait_for "Super+Alt+Shift+3 added no image entry to $HISTORY" has_image_entry
  [ "$(image_entries)" -eq 1 ] || fail "one capture made $(image_entries) image entries"
  shot="$IMAGES/$(history '.items[] | select(.kind == "image") | .imageFilename')"
  [ "$(png_size "$shot")" = 1920x1080 ] || fail "stored image is $(png_size "$shot")"
  ;;
*)
  echo "usage: $0 popup|capture" >&2
  exit 2
  ;;
esac
pass "$mode"
