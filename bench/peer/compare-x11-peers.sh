#!/usr/bin/env bash
# compare-x11-peers.sh [BIN_DIR]: Tandrel, Diodon and ClipIt side by side on X11, each in its own
# fresh Xvfb session with openbox (tests/e2e/session.sh), in one run, idle and with both cores
# busy (two `yes > /dev/null`):
#   latency   median copy→history-file time over 40 copies (xclip's own start-up included; the
#             history file is history.json, ClipIt's history file, Diodon's Zeitgeist database)
#   b2b       how many of 100 distinct copies made back to back are recorded
#   spaced    how many of 100 distinct copies made 50 ms apart are recorded
# Installs the peers first when they are missing (scripts/install-deps --bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)

command -v diodon > /dev/null && command -v clipit.real > /dev/null || "$root/scripts/install-deps" --bench
results=$(mktemp -d)
load_pids=()
stop_load() { for p in "${load_pids[@]}"; do kill "$p" 2> /dev/null || true; done; load_pids=(); }
trap 'stop_load; rm -rf "$results"' EXIT

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the run" >&2
apps=(tandrel diodon clipit)
for load in idle busy; do
  if [ "$load" = busy ]; then
    for _ in 1 2; do yes > /dev/null & load_pids+=($!); done
  fi
  for app in "${apps[@]}"; do
    echo "== $app, $load" >&2
    PEER_APP=$app PEER_OUT="$results/$app-$load" "$root/tests/e2e/session.sh" --bin "$bin" \
      "$here/measure-x11-peer.sh" > /dev/null 2>&1 || echo "   $app failed" >&2
  done
  stop_load
done
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg) after the run" >&2

value() { awk -v k="$2" '$1 == k { print $2 }' "$results/$1" 2> /dev/null; }
printf '%-34s %10s %10s %10s\n' "" Tandrel Diodon ClipIt
for load in idle busy; do
  for row in "latency_ms:copy → history, median (ms)" "b2b:100 back to back, recorded" \
             "spaced:100 at 50 ms, recorded"; do
    key=${row%%:*}
    printf '%-34s %10s %10s %10s\n' "${row#*:}, $load" "$(value tandrel-$load "$key")" \
      "$(value diodon-$load "$key")" "$(value clipit-$load "$key")"
  done
done
