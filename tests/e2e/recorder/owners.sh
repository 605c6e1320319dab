#!/usr/bin/env bash
# Owners that are slow, frozen or huge: each costs at most its own copy, never the next one, and
# never holds up quitting.
source "$(dirname "$0")/../lib.sh"

hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$TANDREL_PID/status"; }

start_tandrel
sync_copy

# 200 MB of text, then a short copy 50 ms after the big one took the clipboard: the short one is
# recorded and the big one is read no further than needed to refuse it.
idle_hwm=$(hwm_kb)
head -c 200000000 /dev/zero | tr '\0' a | xclip -selection clipboard -i
sleep 0.05
copy_text "short after huge"
wait_history 'any(.items[]; .text == "short after huge")' "short copy after a 200 MB copy"
[ "$(history '[.items[] | select(.byteSize > 500000)] | length')" = 0 ] || fail "oversize text recorded"
grown=$(( $(hwm_kb) - idle_hwm ))
[ "$grown" -lt 20000 ] || fail "peak memory grew by $grown kB over a 200 MB copy"

# A Qt program's photo at 3840x2160: Qt encodes the PNG only when asked, taking seconds.
"$OWNER" --photo 3840x2160 > "$work/photo.out" &
pids+=($!)
wait_for "photo owner did not start" grep -q ready "$work/photo.out"
wait_for -t 60 "a Qt program's large image" \
  history_holds 'any(.items[]; .kind == "image" and .label == "Image 3840×2160")'

# A frozen owner, then another program's copy: that copy is recorded as usual.
own "text/plain=frozen owner"
kill -STOP "$OWNER_PID"
copy_text "after the frozen owner"
wait_history 'any(.items[]; .text == "after the frozen owner")' "copy after a frozen owner"
kill -CONT "$OWNER_PID"

# Quitting while a read waits for a frozen owner: ends at once, history saved. The bound is far
# beyond a normal exit and far below the read's own deadline.
"$OWNER" --hang "text/plain=never read" > "$work/hung.out" &
pids+=($!)
wait_for "hung owner did not start" grep -q ready "$work/hung.out"
started=$(now_ms)
stop_tandrel
[ $(( $(now_ms) - started )) -lt 5000 ] || fail "SIGTERM waited for the frozen owner"
history '.items[] | select(.text == "after the frozen owner") | .kind' | grep -qx text || fail "history not saved at exit"
pass
