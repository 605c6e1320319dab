#!/usr/bin/env bash
# The popup on Wayland: the compositor's key binding runs `tandrel toggle`; the popup comes up
# focused and floating, closes on Escape and on focus loss, and hands the focus back. Choosing an
# entry pastes it into the window that was in front through the virtual keyboard, and the
# history gains no entry. The capture key adds an image of the whole output that has the focus.
source "$(dirname "$0")/../lib.sh"

seed_history "first entry" "second entry to paste" "third entry"
QT_QPA_PLATFORM=wayland "$bin/paste-target" "$work/pasted" paste-target \
  > "$work/paste-target.log" 2>&1 &
pids+=($!)
wait_for "the paste target did not get the focus" focused_app_is paste-target
start_tandrel
sync_copy
entries() { history '.items | length'; }
before=$(entries)

open_popup
tree_has '.app_id == "tandrel" and .focused == true and .type == "floating_con"' \
  || fail "the popup is not focused and floating: $(swaymsg -t get_tree | jq -c '[.. | objects | select(.app_id? == "tandrel") | {type, focused, visible}]')"
press Escape
wait_for "Escape did not close the popup" popup_hidden
wait_for "the focus did not return to the paste target" focused_app_is paste-target

open_popup
swaymsg '[app_id="paste-target"] focus' > /dev/null
wait_for "the popup stayed open after losing the focus" popup_hidden
# A close by focus loss keeps the popup from reopening for a quarter of a second.
sleep 0.3

open_popup
type_text "second"
press Return
pasted_is() { [ "$(cat "$work/pasted" 2>/dev/null)" = "$1" ]; }
wait_for "the entry was not pasted into the line edit" pasted_is "second entry to paste"
focused_app_is paste-target || fail "the paste target is not in front after the paste"
clipboard_is "second entry to paste" || fail "the chosen entry is not on the clipboard"
sync_copy
[ "$(entries)" = $((before + 1)) ] || fail "the paste added an entry: $(history '[.items[] | .text // .label]')"

press super+alt+shift+3
wait_history '.items[0].kind == "image"' "the capture key added no image"
[ "$(history '.items[0].label')" = "Image 1920×1080" ] \
  || fail "the capture is $(history '.items[0].label'), not the 1920×1080 output"

# With two outputs the capture is of the one with the keyboard focus: no Wayland program knows
# where the pointer is.
swaymsg create_output > /dev/null
swaymsg output HEADLESS-2 resolution 1280x720 position 1920 0 > /dev/null
for output in HEADLESS-2:1280×720 HEADLESS-1:1920×1080; do
  swaymsg focus output "${output%%:*}" > /dev/null
  press super+alt+shift+3
  wait_history ".items[0].label == \"Image ${output#*:}\"" "no capture of the focused ${output%%:*}"
done
pass
