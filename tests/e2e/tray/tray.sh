#!/usr/bin/env bash
# The status item in a real tray host (trayer): a left click opens the popup and a second one
# closes it; the right-click menu's "Clear Unpinned History" keeps the pins, and its
# "Quit Tandrel" ends the program with status 0 after saving the history; Ctrl+Q quits as well
# with the menu open and from the preferences window.
source "$(dirname "$0")/../lib.sh"

seed_history "loose one" "pin:keep me pinned" "loose two"
start_tandrel
sync_copy

tray_icon() {
  local panel
  panel=$(xdotool search --onlyvisible --class trayer | head -n1) || return 1
  # The icon is the app's window embedded in trayer's panel.
  xwininfo -children -id "$panel" > /dev/null || return 1
  xdotool search --onlyvisible --pid "$TANDREL_PID" --name '^Tandrel$' | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w" | grep '^WIDTH=')"
    [ "$WIDTH" -le 64 ] && echo "$w"
  done | head -n1 | grep .
}
wait_for "no tray icon of tandrel in trayer" tray_icon
icon=$(tray_icon)
eval "$(xdotool getwindowgeometry --shell "$icon")"
# Qt turns a press within its double-click interval (400 ms) of the previous press of the same
# button, at the same spot, into a double click, which the icon does not take as a click; this
# happens even when a menu opened and closed in between. A person never clicks that fast here,
# but the script does, so every click first waits out the interval.
click_icon() {
  sleep 0.5
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$1"
}
# The menu is any other window of ours than the icon, the popup (UTILITY) and the icon's tool tip,
# which shows while the pointer rests on the icon and hides when the menu opens.
menu_shown() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$TANDREL_PID" 2>/dev/null); do
    [ "$w" = "$icon" ] && continue
    case "$(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null)" in
      *UTILITY* | *TOOLTIP*) continue ;;
    esac
    return 0
  done
  return 1
}
menu_hidden() { ! menu_shown; }

click_icon 1
wait_for "a left click on the tray icon did not open the popup" popup_visible
click_icon 1
wait_for "a second left click on the tray icon did not close the popup" popup_hidden

# The menu: version line (disabled), Open Clipboard History, Capture Active Display, Preferences…,
# Clear Unpinned History, Clear All History…, Quit Tandrel; Down walks the enabled items.
open_menu() {
  wait_for "the previous menu did not close" menu_hidden
  click_icon 3
  wait_for "a right click on the tray icon showed no menu" menu_shown
  ! popup_visible || fail "a right click opened the popup"
}
open_menu
xdotool key Down Down Down Down Return
wait_history '[.items[].text] == ["keep me pinned"]' "Clear Unpinned History did not leave exactly the pinned entry"
history '.items[0].pinned' | grep -qx true || fail "the kept entry lost its pin"

rm "$HISTORY"
open_menu
xdotool key Down Down Down Down Down Down Return
status=0
exited() { ! tandrel_running; }
wait_for "Quit Tandrel did not end the program" exited
wait "$TANDREL_PID" || status=$?
[ "$status" -eq 0 ] || fail "Quit Tandrel exited with status $status"
[ -f "$HISTORY" ] || fail "Quit Tandrel did not save the history"
jq -e '[.items[].text] == ["keep me pinned"]' "$HISTORY" > /dev/null || fail "saved history is wrong"

# Ctrl+Q quits from every window: the open tray menu, and the preferences window.
start_tandrel
sync_copy
wait_for "no tray icon of tandrel in trayer" tray_icon
icon=$(tray_icon)
eval "$(xdotool getwindowgeometry --shell "$icon")"
open_menu
xdotool key ctrl+q
wait_for "Ctrl+Q with the tray menu open did not end the program" exited
wait "$TANDREL_PID" || fail "Ctrl+Q from the tray menu exited with status $?"

start_tandrel
sync_copy
open_popup
xdotool key ctrl+comma
prefs_focused() { [ "$(xdotool getwindowfocus getwindowname)" = "Tandrel Preferences" ]; }
wait_for "Ctrl+, did not bring the preferences window to the keyboard" prefs_focused
xdotool key ctrl+q
wait_for "Ctrl+Q in the preferences window did not end the program" exited
wait "$TANDREL_PID" || fail "Ctrl+Q from the preferences window exited with status $?"
pass
