#!/usr/bin/env bash
# Run by clipboard-latency.sh inside a session (X11 or Wayland): writes "key value" lines to
# $BENCH_OUT. copy_text is xclip or wl-copy, as the session's lib.sh chooses.
source "$(dirname "$0")/../tests/e2e/lib.sh"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The newest entry is the file's first; reading its head keeps the poll itself cheap.
newest_is() {
  local head=
  [ -f "$HISTORY" ] && read -r -N 1024 head < "$HISTORY" || true
  [[ $head == *"\"text\":\"$1\""* ]]
}
count() { jq --arg p "$1" '[.items[] | select(.text | startswith($p))] | length' "$HISTORY"; }
# Waits until all 100 are in or the count has not moved for two seconds.
settled_count() {
  local n last=-1 still=0
  while :; do
    n=$(count "$1")
    [ "$n" -ge 100 ] && break
    if [ "$n" = "$last" ]; then still=$((still + 1)); [ "$still" -ge 100 ] && break; else still=0; fi
    last=$n
    sleep 0.02
  done
  echo "$n"
}

start_tandrel
sync_copy
latencies=() copies=()
for i in $(seq 40); do
  start=$(date +%s%N)
  copy_text "latency-$i"
  copies+=($(( ($(date +%s%N) - start) / 1000 )))
  until newest_is "latency-$i"; do :; done
  latencies+=($(( ($(date +%s%N) - start) / 1000 )))
  sleep 0.1
done
us_to_ms() { awk '{ printf "%.1f\n", $1 / 1000 }'; }
echo "latency_ms $(printf '%s\n' "${latencies[@]}" | median | us_to_ms)" > "$BENCH_OUT"
echo "copy_ms $(printf '%s\n' "${copies[@]}" | median | us_to_ms)" >> "$BENCH_OUT"

for i in $(seq 100); do copy_text "tight-$i"; done
echo "burst_tight $(settled_count tight-)" >> "$BENCH_OUT"
for i in $(seq 100); do copy_text "spaced-$i"; sleep 0.05; done
echo "burst_50ms $(settled_count spaced-)" >> "$BENCH_OUT"
