#!/usr/bin/env bash
# A clipboard owner that never answers does not hold up recording.
source "$(dirname "$0")/../lib.sh"

start_tandrel
"$OWNER" --hang "text/plain=never read" > "$work/hung.out" &
pids+=($!)
wait_for "hung clipboard-owner did not take the selection" grep -q ready "$work/hung.out"

# Let the app start its read of the frozen owner before the next copy arrives.
sleep 0.1
copy_text "after the hung owner"
wait_history 'any(.items[]; .text == "after the hung owner")' "copy after a hung owner recorded"
[ "$(history '[.items[] | select(.text == "never read")] | length')" = 0 ] || fail "hung owner's text recorded"

kill -0 "$TANDREL_PID" || fail "tandrel died"
pass
