#!/usr/bin/env bash
# app-hotkeys.sh popup|capture TANDREL: the running app's global hot keys.
#   popup:   Super+Shift+C opens the popup, pressing it again closes it.
#   capture: Super+Alt+Shift+3 captures the 1920x1080 display into history.json at once.
set -euo pipefail
mode=$1
app=$2
out=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$out"' EXIT
history="$XDG_DATA_HOME/Tandrel/history.json"
fail() { echo "FAIL: $*" >&2; echo "--- tandrel output" >&2; cat "$out/log" >&2; exit 1; }

"$app" > "$out/log" 2>&1 &
pid=$!

visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
image_entries() { grep -o '"kind":"image"' "$history" 2>/dev/null | wc -l; }

case "$mode" in
popup)
  # The hot key only counts once the app has grabbed it; keep pressing until then.
  opened=
  for _ in $(seq 40); do
    kill -0 "$pid" 2>/dev/null || fail "tandrel exited"
    xdotool key super+shift+c
    sleep 0.25
    if [ "$(visible_windows)" -gt 0 ]; then opened=1; break; fi
  done
  [ -n "$opened" ] || fail "Super+Shift+C did not open the popup"
  sleep 0.5
  xdotool key super+shift+c
  for _ in $(seq 50); do [ "$(visible_windows)" -eq 0 ] && break; sleep 0.1; done
  [ "$(visible_windows)" -eq 0 ] || fail "Super+Shift+C did not close the popup"
  ;;
capture)
  captured=
  for _ in $(seq 20); do
    kill -0 "$pid" 2>/dev/null || fail "tandrel exited"
    xdotool key super+alt+shift+3
    for _ in $(seq 10); do [ "$(image_entries)" -gt 0 ] && break; sleep 0.1; done
    if [ "$(image_entries)" -gt 0 ]; then captured=1; break; fi
  done
  [ -n "$captured" ] || fail "Super+Alt+Shift+3 added no image entry to $history"
  shot=$(ls "$XDG_DATA_HOME"/Tandrel/images/*.png | head -n1)
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$shot")
  width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))
  height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
  [ "$width" -eq 1920 ] && [ "$height" -eq 1080 ] || fail "stored image is ${width}x${height}"
  ;;
*)
  echo "usage: $0 popup|capture TANDREL" >&2
  exit 2
  ;;
esac
echo "PASS"
