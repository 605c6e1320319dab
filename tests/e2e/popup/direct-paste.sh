#!/usr/bin/env bash
# Direct pasting (on by default): choosing an entry in the popup brings back the window that was
# active before it opened and pastes the entry there with a synthetic Ctrl+V through XTEST.
source "$(dirname "$0")/../lib.sh"

seed_history "first entry" "second entry to paste" "third entry"
start_tandrel
sync_copy

start_paste_target
active_is_target() { [ "$(xdotool getactivewindow)" = "$paste_target" ]; }
wait_for "the paste target is not the active window" active_is_target

open_popup
xdotool type --delay 20 "second"
xdotool key Return
pasted_is() { [ "$(cat "$work/pasted" 2>/dev/null)" = "$1" ]; }
wait_for "the entry was not pasted into the line edit" \
  pasted_is "second entry to paste"
active_is_target || fail "the previous window was not reactivated"
clipboard_is "second entry to paste" || fail "the chosen entry is not on the clipboard"
pass
