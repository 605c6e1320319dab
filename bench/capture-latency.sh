#!/usr/bin/env bash
# capture-latency.sh [BIN_DIR] [RUNS]: time from the capture hot key (Super+Alt+Shift+3) to the
# new image entry in history.json, for a 1920x1080 display, median of RUNS (20). Baseline in the
# same run: tandrel-screencapture alone, so the ratio shows what the app adds to the tool.
# Runs in its own Xvfb session with a temporary HOME (tests/e2e/session.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
runs=${2:-20}

if [ -z "${TANDREL_E2E_IN_SESSION:-}" ]; then
  exec "$here/../tests/e2e/session.sh" --bin "$bin" "$0" "$bin" "$runs"
fi

history="$XDG_DATA_HOME/Tandrel/history.json"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
image_entries() { grep -o '"kind":"image"' "$history" 2>/dev/null | wc -l; }
# Every shot must differ, or the history refreshes one entry instead of adding a new one.
scenery() { xsetroot -solid "$(printf '#%02x%02x%02x' $(( $1 * 37 % 256 )) $(( $1 * 91 % 256 )) $(( 255 - $1 * 13 % 256 )))"; }

baseline=()
for i in $(seq "$runs"); do
  scenery "$i"
  start=$(now_ms)
  "$bin/tandrel-screencapture" -c -D 1
  baseline+=($(( $(now_ms) - start )))
done
tool=$(printf '%s\n' "${baseline[@]}" | median)
echo "display 1920x1080, $runs runs each"
echo "tandrel-screencapture alone (baseline): median ${tool} ms  [${baseline[*]}]"

"$bin/tandrel" > /tmp/capture-latency-tandrel.log 2>&1 &
app=$!
trap 'kill $app 2>/dev/null || true' EXIT
# Ready once the first capture lands: the hot keys are grabbed and the watcher runs.
scenery 0
for _ in $(seq 30); do
  xdotool key super+alt+shift+3
  for _ in $(seq 20); do [ "$(image_entries)" -gt 0 ] && break; sleep 0.05; done
  [ "$(image_entries)" -gt 0 ] && break
done
[ "$(image_entries)" -gt 0 ] || { echo "capture-latency: the app recorded no capture" >&2; exit 1; }

latency=()
for i in $(seq "$runs"); do
  scenery $(( i + runs ))
  sleep 0.5 # let the previous entry settle so each run starts idle
  before=$(image_entries)
  start=$(now_ms)
  xdotool key super+alt+shift+3
  until [ "$(image_entries)" -gt "$before" ]; do
    [ $(( $(now_ms) - start )) -lt 30000 ] || { echo "capture-latency: run $i timed out" >&2; exit 1; }
    sleep 0.005
  done
  latency+=($(( $(now_ms) - start )))
done

e2e=$(printf '%s\n' "${latency[@]}" | median)
echo "hot key -> image entry in history.json:  median ${e2e} ms  [${latency[*]}]"
awk -v a="$e2e" -v b="$tool" 'BEGIN { printf "ratio hot key path / tool alone: %.2f\n", a / b }'
