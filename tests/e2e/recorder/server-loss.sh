#!/usr/bin/env bash
# Losing the X server ends the app, and every change was already on disk when it happened.
source "$(dirname "$0")/../lib.sh"

start_tandrel
for i in 1 2 3; do
  copy_text "entry $i"
  wait_history "any(.items[]; .text == \"entry $i\")" "entry $i recorded"
done
kill "$XVFB_PID"
tandrel_gone() { ! tandrel_running; }
wait_for "tandrel still runs without its X server" tandrel_gone
jq -e '[.items[].text] == ["entry 3", "entry 2", "entry 1"]' "$HISTORY" > /dev/null || fail "history.json not intact"
pass
