#!/usr/bin/env bash
# A program that stops answering while Tandrel reads its copy delays neither the next copy nor
# the app.
source "$(dirname "$0")/../lib.sh"

start_tandrel
sync_copy
# wl-copy frozen as soon as it holds the selection (its text may have been read by then), and an
# owner that freezes exactly when asked for its data.
printf 'frozen' | wl-copy --foreground &
frozen=$!
pids+=("$frozen")
wait_for "wl-copy did not take the selection" sh -c 'wl-paste --list-types | grep -qx text/plain'
kill -STOP "$frozen"
copy_text "after the frozen wl-copy"
wait_history 'any(.items[]; .text == "after the frozen wl-copy")' "copy after a frozen wl-copy recorded"

"$OWNER" --stop-on-request "text/plain=never read" > "$work/hung.out" &
hung=$!
pids+=("$hung")
wait_for "the owner that freezes did not take the selection" sh -c 'wl-paste --list-types | grep -qx text/plain'
# Tandrel's read is under way once the owner has stopped (state T in /proc, after the name).
stopped() { [ "$(sed 's/.*) //' "/proc/$hung/stat" | cut -d' ' -f1)" = T ]; }
wait_for "the owner was never asked for its data" stopped
copy_text "after the hung owner"
wait_history 'any(.items[]; .text == "after the hung owner")' "copy after a hung owner recorded"
[ "$(history '[.items[] | select(.text == "never read")] | length')" = 0 ] || fail "the frozen owner's text recorded"
tandrel_running || fail "tandrel died"
pass
