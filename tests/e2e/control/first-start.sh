#!/usr/bin/env bash
# The very first start on a desktop without a tray opens the popup once, so the user sees the
# program; the next start does not.
source "$(dirname "$0")/../lib.sh"

start_tandrel --first-start
wait_for -t 10 "the first start without a tray did not open the popup" popup_visible
xdotool key Escape
wait_for "Escape did not close the popup" popup_hidden
"$TANDREL" quit || fail "quit failed"
wait "$TANDREL_PID" || fail "tandrel exited with status $?"

start_tandrel
sync_copy
sleep 4 # longer than the time the first start gives a tray to appear
popup_hidden || fail "a later start opened the popup"
pass
