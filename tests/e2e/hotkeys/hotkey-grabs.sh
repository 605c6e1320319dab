#!/usr/bin/env bash
# The two hot keys are grabbed on a real X server, arrive when pressed (also with Num Lock and
# Caps Lock on), and a second client's grab of them is refused.
source "$(dirname "$0")/../lib.sh"
probe="$bin/hotkey_probe"

probe_fail() { for f in "$work"/probe-*; do echo "--- $f" >&2; cat "$f" >&2; done; fail "$@"; }
count() { grep -cxF "$2" "$1" || true; }
has_line() { grep -qxF "$2" "$1"; }
wait_line() { # file line
  has_line "$1" "$2" && return 0
  local deadline=$(( $(date +%s%N) + 10000000000 ))
  until has_line "$1" "$2"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || probe_fail "no line '$2' in $1"
    sleep 0.02
  done
}

"$probe" > "$work/probe-first" 2> "$work/probe-first.err" &
pids+=($!)
wait_line "$work/probe-first" "grab 1 0"
wait_line "$work/probe-first" "grab 2 0"

xdotool key super+shift+c
wait_line "$work/probe-first" "pressed 1"
xdotool key super+alt+shift+3
wait_line "$work/probe-first" "pressed 2"

# Lock keys change the modifier state that the grab must still match.
xdotool key Num_Lock
xdotool key super+shift+c
xdotool key Num_Lock
xdotool key Caps_Lock
xdotool key super+alt+shift+3
xdotool key Caps_Lock
both_twice() {
  [ "$(count "$work/probe-first" "pressed 1")" -ge 2 ] && [ "$(count "$work/probe-first" "pressed 2")" -ge 2 ]
}
for _ in $(seq 500); do both_twice && break; sleep 0.02; done
[ "$(count "$work/probe-first" "pressed 1")" -eq 2 ] || probe_fail "Super+Shift+C with Num Lock on did not arrive exactly once"
[ "$(count "$work/probe-first" "pressed 2")" -eq 2 ] || probe_fail "Super+Alt+Shift+3 with Caps Lock on did not arrive exactly once"

# A plain C or 3 is not a hot key.
xdotool key c 3 shift+c
"$probe" > "$work/probe-second" 2> "$work/probe-second.err" &
pids+=($!)
wait_line "$work/probe-second" "grab 1 10"
wait_line "$work/probe-second" "grab 2 10"
# The second probe's grab answers came after the first probe's key events were all delivered.
[ "$(count "$work/probe-first" "pressed 1")" -eq 2 ] || probe_fail "an unmodified key reached the hot key"
pass
