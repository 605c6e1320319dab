#!/usr/bin/env bash
# A desktop that offers neither a virtual keyboard nor the remote desktop portal (the session bus
# has no portal): Tandrel says once that direct pasting is unavailable, and choosing an entry still
# puts it on the clipboard, with no keystroke into the window in front.
source "$(dirname "$0")/../lib.sh"

seed_history "first entry" "second entry to paste"
QT_QPA_PLATFORM=wayland "$bin/paste-target" "$work/pasted" paste-target \
  > "$work/paste-target.log" 2>&1 &
pids+=($!)
wait_for "the paste target did not get the focus" focused_app_is paste-target
TANDREL_WAYLAND_DISABLED_INTERFACES=zwp_virtual_keyboard_manager_v1 start_tandrel
sync_copy
# The portal's absence is known a moment after start-up.
wait_for "direct paste was not reported unavailable" \
  grep -q '^Tandrel: direct paste is unavailable: .*neither a virtual keyboard nor' "$work/tandrel.log"
[ "$(grep -c '^Tandrel: direct paste is unavailable: ' "$work/tandrel.log")" = 1 ] \
  || fail "direct paste was not reported unavailable once"

open_popup
type_text "second"
press Return
wait_for "the chosen entry is not on the clipboard" clipboard_is "second entry to paste"
wait_for "the focus did not return to the paste target" focused_app_is paste-target
# The keystroke would have come 0.15 s after the choice; type behind it to see what arrived.
sleep 0.5
type_text "x"
wait_for "the paste target got nothing typed" test -s "$work/pasted"
[ "$(cat "$work/pasted")" = x ] || fail "something was pasted: '$(cat "$work/pasted")'"
pass
