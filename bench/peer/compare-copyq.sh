#!/usr/bin/env bash
# compare-copyq.sh [BIN_DIR]: Tandrel and CopyQ side by side, each in its own fresh Xvfb session
# with openbox (tests/e2e/session.sh), on the same machine in the same run:
#   latency  median copy→history time over 20 copies (history.json / `copyq read 0`, polled),
#            with the time xclip itself takes and the cost of one poll, both included in it
#   burst    how many of 100 distinct copies made 50 ms apart are recorded
#   idle CPU CPU seconds over 60 s of idling (utime+stime from /proc/PID/stat)
#   memory   resident set size with a 5,000-entry history
#   start-up time from launch to the first recorded copy, with a 5,000-entry history
# Installs CopyQ first when it is missing (scripts/install-deps --bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)

command -v copyq > /dev/null || "$root/scripts/install-deps" --bench
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for app in tandrel copyq; do
  echo "== measuring $app" >&2
  PEER_APP=$app PEER_OUT="$results/$app" "$root/tests/e2e/session.sh" --bin "$bin" "$here/measure.sh" > /dev/null
done

value() { awk -v k="$2" '$1 == k { print $2 }' "$results/$1"; }
printf '%-28s %12s %12s %10s\n' "" Tandrel CopyQ "ratio"
row() {
  local t c
  t=$(value tandrel "$1"); c=$(value copyq "$1")
  printf '%-28s %12s %12s %10s\n' "$2" "$t" "$c" "$(awk -v t="$t" -v c="$c" 'BEGIN { if (c > 0) printf "%.2f", t / c; else print "-" }')"
}
row latency_ms "latency, median (ms)"
row xclip_ms "  of which xclip (ms)"
row poll_ms "  one poll of the history (ms)"
row burst "burst, recorded of 100"
row idle_cpu_s "idle CPU over 60 s (s)"
row rss_kb "memory, 5,000 entries (kB)"
row startup_ms "start-up, 5,000 entries (ms)"
