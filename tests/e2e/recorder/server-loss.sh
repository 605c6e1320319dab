# Losing the X server ends the app, and every change was already on disk when it happened.

start_tandrel
for i in 1 2 3; do
  copy_text "entry $i"
  wait_history "any(.items[]; .text == \"entry $i\")" "entry $i recorded"
done
kill "$XVFB_PID"
for _ in $(seq 250); do kill -0 "$TANDREL_PID" 2>/dev/null || break; sleep 0.02; done
kill -0 "$TANDREL_PID" 2>/dev/null && fail "tandrel still runs without its X server"
jq -e '[.items[].text] == ["entry 3", "entry 2", "entry 1"]' "$HISTORY" > /dev/null || fail "history.json not intact"
