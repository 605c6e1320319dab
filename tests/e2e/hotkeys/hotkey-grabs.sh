#!/usr/bin/env bash
# hotkey-grabs.sh PROBE: the two hot keys are grabbed on a real X server, arrive when pressed
# (also with Num Lock and Caps Lock on), and a second client's grab of them is refused.
set -euo pipefail
probe=$1
out=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$out"' EXIT

fail() { echo "FAIL: $*" >&2; for f in "$out"/*; do echo "--- $f" >&2; cat "$f" >&2; done; exit 1; }
wait_for() { # file line
  for _ in $(seq 100); do grep -qxF "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "no line '$2' in $1"
}
count() { grep -cxF "$2" "$1" || true; }

"$probe" > "$out/first" 2> "$out/first.err" &
pids+=($!)
wait_for "$out/first" "grab 1 0"
wait_for "$out/first" "grab 2 0"

xdotool key super+shift+c
wait_for "$out/first" "pressed 1"
xdotool key super+alt+shift+3
wait_for "$out/first" "pressed 2"

# Lock keys change the modifier state that the grab must still match.
xdotool key Num_Lock
xdotool key super+shift+c
xdotool key Num_Lock
xdotool key Caps_Lock
xdotool key super+alt+shift+3
xdotool key Caps_Lock
for _ in $(seq 100); do
  [ "$(count "$out/first" "pressed 1")" -ge 2 ] && [ "$(count "$out/first" "pressed 2")" -ge 2 ] && break
  sleep 0.1
done
[ "$(count "$out/first" "pressed 1")" -eq 2 ] || fail "Super+Shift+C with Num Lock on did not arrive exactly once"
[ "$(count "$out/first" "pressed 2")" -eq 2 ] || fail "Super+Alt+Shift+3 with Caps Lock on did not arrive exactly once"

# A plain C or 3 is not a hot key.
xdotool key c 3 shift+c
"$probe" > "$out/second" 2> "$out/second.err" &
pids+=($!)
wait_for "$out/second" "grab 1 10"
wait_for "$out/second" "grab 2 10"
[ "$(count "$out/first" "pressed 1")" -eq 2 ] || fail "an unmodified key reached the hot key"
echo "PASS"
