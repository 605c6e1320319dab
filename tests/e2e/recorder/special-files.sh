#!/usr/bin/env bash
# A FIFO named history.json neither hangs the start nor keeps SIGTERM from ending the program; a
# quit signal ends it at any moment of the start.
source "$(dirname "$0")/../lib.sh"

mkdir -p "$XDG_DATA_HOME/Tandrel"
mkfifo "$HISTORY"
start_tandrel
copy_text "beside the fifo"
# -f is false for a FIFO, so nothing here opens it while it is still there.
wait_history 'any(.items[]; .text == "beside the fifo")' "copy recorded, FIFO moved aside"
[ -p "$(ls "$XDG_DATA_HOME/Tandrel"/history.json.unreadable-* | head -n 1)" ] \
  || fail "the FIFO itself was not moved aside"
stop_tandrel

# SIGTERM at once, most likely before the event loop runs; the program must end either way.
ended() { ! kill -0 "$1" 2>/dev/null; }
for delay in 0 0.05 0.2; do
  mkfifo "$XDG_DATA_HOME/Tandrel/history.json.tmp" && mv "$XDG_DATA_HOME/Tandrel/history.json.tmp" "$HISTORY"
  "$TANDREL" >> "$work/tandrel.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  sleep "$delay"
  kill -TERM "$pid"
  wait_for "SIGTERM after ${delay} s did not end tandrel" ended "$pid"
  wait "$pid" || true
done
pass
