#!/usr/bin/env bash
# Without a session the app says what is missing and fails; history survives a restart; a second
# instance leaves; losing the compositor ends the app with every copy already on disk.
source "$(dirname "$0")/../lib.sh"

status=0
env -u WAYLAND_DISPLAY -u DISPLAY "$TANDREL" 2> "$work/none.log" || status=$?
[ "$status" = 1 ] || fail "without a session the app exited with status $status"
grep -qx "Tandrel: cannot watch the clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set, so there is no desktop session to run in" "$work/none.log" \
  || fail "message without a session: $(cat "$work/none.log")"
[ ! -e "$HISTORY" ] || fail "the app without a session wrote the history"

start_tandrel
copy_text "kept across restarts"
wait_history 'any(.items[]; .text == "kept across restarts")' "text recorded"
"$TANDREL" 2> "$work/second.log" || fail "second instance exited with status $?"
grep -qx "Tandrel: another instance is running, exiting" "$work/second.log" \
  || fail "second instance message: $(cat "$work/second.log")"
stop_tandrel

copy_text "copied while stopped"
start_tandrel
copy_text "after restart"
wait_history '[.items[].text] == ["after restart", "kept across restarts"]' "history kept across the restart"

kill "$COMPOSITOR_PID"
tandrel_gone() { ! tandrel_running; }
wait_for "tandrel still runs without its compositor" tandrel_gone
jq -e '[.items[].text] == ["after restart", "kept across restarts"]' "$HISTORY" > /dev/null || fail "history.json not intact"
pass
