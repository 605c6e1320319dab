#!/usr/bin/env bash
# A Wayland session without an X display: the clipboard works through data control and the
# windows run on Qt's Wayland plugin; nothing needs X11.
source "$(dirname "$0")/../lib.sh"
unset DISPLAY

start_tandrel
grep -qx 'Tandrel: clipboard backend: Wayland (zwlr_data_control_manager_v1 on '"$WAYLAND_DISPLAY"')' "$work/tandrel.log" \
  || fail "backend line: $(head -n1 "$work/tandrel.log")"
copy_text "without X"
wait_history 'any(.items[]; .text == "without X")' "copy recorded without an X display"
copy_text "newest"
wait_history '.items[0].text == "newest"' "second copy recorded"

"$TANDREL" copy 2 > /dev/null || fail "tandrel copy failed"
wait_for "tandrel copy did not put the entry on the clipboard" clipboard_is "without X"
wait_history '.items[0].text == "without X"' "the copied entry moved to the top"
sync_copy
[ "$(history '.items | length')" = 3 ] || fail "the paster's write was recorded: $(history '[.items[].text]')"

popup_window() { swaymsg -t get_tree | jq -e '[.. | objects | select(.shell == "xdg_shell" and .name == "Tandrel")] | length == 1'; }
"$TANDREL" toggle > /dev/null || fail "tandrel toggle failed"
wait_for "the popup did not open as a Wayland window" popup_window
tandrel_running || fail "tandrel died"
pass
