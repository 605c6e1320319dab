#!/usr/bin/env bash
# History survives a restart; a second instance leaves; SIGTERM saves.
source "$(dirname "$0")/../lib.sh"

start_tandrel
copy_text "kept across restarts"
wait_history 'any(.items[]; .text == "kept across restarts")' "text recorded"

before=$(sha256sum "$HISTORY")
"$TANDREL" 2> "$work/second.log" || fail "second instance exited with status $?"
grep -qx "Tandrel: another instance is running, exiting" "$work/second.log" \
  || fail "second instance message: $(cat "$work/second.log")"
[ "$(sha256sum "$HISTORY")" = "$before" ] || fail "second instance touched the history"
kill -0 "$TANDREL_PID" || fail "first instance died"

# Quitting saves even when nothing changed: the file is written again on SIGTERM.
rm "$HISTORY"
stop_tandrel
[ -f "$HISTORY" ] || fail "SIGTERM did not save the history"
jq -e 'any(.items[]; .text == "kept across restarts")' "$HISTORY" > /dev/null || fail "saved history lost the entry"

start_tandrel
copy_text "after restart"
wait_history '[.items[].text] == ["after restart", "kept across restarts"]' "history kept across the restart"
stop_tandrel
pass
