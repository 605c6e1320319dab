#!/usr/bin/env bash
# A desktop whose compositor offers no virtual keyboard but whose portal offers the remote desktop
# keyboard (a fake of the tests on the session bus): nothing is asked at start-up; the first paste
# asks, stays on the clipboard, and keeps the portal's token; later pastes go through the portal,
# and after a restart the kept token lets Tandrel in at once, without asking again.
source "$(dirname "$0")/../lib.sh"

seed_history "first entry" "second entry to paste"
"$bin/fake-remote-desktop" "$work/portal.log" > "$work/fake-portal.out" 2>&1 &
pids+=($!)
wait_for "the fake portal did not start" grep -qx ready "$work/fake-portal.out"
QT_QPA_PLATFORM=wayland "$bin/paste-target" "$work/pasted" paste-target \
  > "$work/paste-target.log" 2>&1 &
pids+=($!)
wait_for "the paste target did not get the focus" focused_app_is paste-target
start_without_keyboard() {
  TANDREL_WAYLAND_DISABLED_INTERFACES=zwp_virtual_keyboard_manager_v1 start_tandrel
  sync_copy
}
pasted_is() { [ "$(cat "$work/pasted" 2>/dev/null)" = "$1" ]; }
asked() { grep -c '^start asked$' "$work/portal.log" || true; }
choose() {
  open_popup
  type_text "$1"
  press Return
  wait_for "the focus did not return to the paste target" focused_app_is paste-target
}
conf=$XDG_CONFIG_HOME/Tandrel/Tandrel.conf

start_without_keyboard
[ ! -s "$work/portal.log" ] || fail "the portal was asked at start-up: $(cat "$work/portal.log")"
grep -q '^Tandrel: direct paste is unavailable' "$work/tandrel.log" \
  && fail "direct paste reported unavailable: $(grep unavailable "$work/tandrel.log")"

choose "second"
wait_for "the chosen entry is not on the clipboard" clipboard_is "second entry to paste"
wait_for "the first paste did not ask the portal" test "$(asked)" = 1
wait_for "the portal's token was not kept" grep -qx 'keyboardRestoreToken=token-1' "$conf"

choose "first"
wait_for "the entry was not pasted through the portal" pasted_is "first entry"
grep -qx 'key 0x76 1' "$work/portal.log" || fail "no v pressed: $(cat "$work/portal.log")"

stop_tandrel
start_without_keyboard
wait_for "the kept token did not start the session at start-up" grep -qx 'start restored' "$work/portal.log"
[ "$(asked)" = 1 ] || fail "the portal asked again after the restart"
choose "second"
wait_for "the first paste after the restart did not go through" \
  pasted_is "first entrysecond entry to paste"
wait_for "the next token was not kept" grep -qx 'keyboardRestoreToken=token-2' "$conf"
pass
