#!/usr/bin/env bash
# hotkey-latency.sh [BIN_DIR] [RUNS]: time from the popup hot key (xdotool key super+shift+c) to
# the popup window being viewable (mapped; the X server reports IsViewable once the window is
# shown, which for Qt follows its first paint closely but is not the paint itself), with a
# 5,000-entry history, median of RUNS (20). Beside it, in the same run: CopyQ with the same
# 5,000 entries, triggered by `copyq show` (a client process that asks the running CopyQ to show
# its window: it includes that client's own start-up, which a hot key would not pay), and the
# cost of the measurement itself (one xdotool key press plus one visibility poll). CopyQ comes
# from scripts/install-deps --bench. Runs in its own Xvfb session (tests/e2e/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
runs=${2:-20}

if [ -z "${TANDREL_E2E_IN_SESSION:-}" ]; then
  command -v copyq > /dev/null || "$here/../scripts/install-deps" --bench
  exec "$here/../tests/e2e/session.sh" --bin "$bin" "$0" "$bin" "$runs"
fi
source "$here/../tests/e2e/lib.sh"
entries=5000

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
hidden() { ! viewable "$1"; }

# time_open WINDOW TRIGGER...: microseconds from running TRIGGER to WINDOW being viewable.
time_open() {
  local window=$1; shift
  local start
  start=$(now_us)
  "$@" > /dev/null 2>&1
  until viewable "$window"; do :; done
  echo $(( $(now_us) - start ))
}
report() { # name values...
  local name=$1; shift
  local ms
  ms=$(printf '%s\n' "$@" | median | awk '{ printf "%.1f", $1 / 1000 }')
  printf '%-44s median %7s ms\n' "$name" "$ms" >&2
  echo "$ms"
}

# Tandrel with 5,000 entries.
mkdir -p "$XDG_CONFIG_HOME/Tandrel"
printf '[General]\nmaxItems=%d\n' "$entries" > "$XDG_CONFIG_HOME/Tandrel/Tandrel.conf"
seed_history --filler "$entries"
start_tandrel
sync_copy
open_popup
popup=$(for w in $(xdotool search --onlyvisible --pid "$TANDREL_PID" --name '^Tandrel$'); do
  xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q UTILITY && echo "$w"; done | head -n1)
xdotool key Escape
wait_for "Escape did not close the popup" hidden "$popup"

measure=() tandrel=()
for _ in $(seq "$runs"); do
  start=$(now_us); xdotool key super+F12; viewable "$popup" || true; measure+=($(( $(now_us) - start )))
  sleep 0.4 # idle again, and past the popup's guard against reopening right after a close
  tandrel+=($(time_open "$popup" xdotool key super+shift+c))
  xdotool key Escape
  wait_for "Escape did not close the popup" hidden "$popup"
done
stop_tandrel

# CopyQ with 5,000 entries.
copyq > "$work/copyq.log" 2>&1 &
pids+=($!)
copyq_up() { copyq size; }
wait_for -t 30 "CopyQ did not start" copyq_up
copyq config maxitems "$entries" > /dev/null
copyq eval "for (var i = 0; i < $entries; ++i) add('history entry ' + i + ': the quick brown fox jumps over the lazy dog')" > /dev/null
copyq show
copyq_window() { xdotool search --onlyvisible --class copyq | head -n1 | grep .; }
wait_for "CopyQ showed no window" copyq_window
cwin=$(copyq_window)
copyq hide
wait_for "CopyQ did not hide" hidden "$cwin"
copyq_runs=()
for _ in $(seq "$runs"); do
  sleep 0.4
  copyq_runs+=($(time_open "$cwin" copyq show))
  copyq hide
  wait_for "CopyQ did not hide" hidden "$cwin"
done
copyq exit > /dev/null 2>&1 || true

echo "popup opening, $entries-entry history, $runs runs each, screen 1920x1080" >&2
t=$(report "Tandrel: Super+Shift+C -> popup viewable" "${tandrel[@]}")
c=$(report "CopyQ: copyq show -> window viewable" "${copyq_runs[@]}")
m=$(report "measurement alone: key press + one poll" "${measure[@]}")
awk -v t="$t" -v c="$c" 'BEGIN { printf "ratio Tandrel / CopyQ: %.2f\n", t / c }' >&2
