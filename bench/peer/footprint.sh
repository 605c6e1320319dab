#!/usr/bin/env bash
# footprint.sh [BIN_DIR] [IDLE_S]: start-up, memory and idle CPU of Tandrel beside CopyQ, each in
# its own fresh Xvfb + openbox session (tests/e2e/session.sh), in the same run, with two
# histories made by texts.py:
#   mixed  5,000 texts: mostly short, a tenth of 1-12 KB, one percent of 10-100 KB
#   large  500 texts of 1-100 KB (a 25 MB history file)
# start-up: launch to the first recorded copy; memory: resident set 1 s later; idle CPU:
# utime+stime over IDLE_S seconds (60) with the mixed history.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
idle=${2:-60}

command -v copyq > /dev/null || "$root/scripts/install-deps" --bench
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for history in mixed large; do
  "$here/texts.py" "$history" "$results/$history.texts"
  idle_s=0
  [ "$history" = large ] || idle_s=$idle
  for app in tandrel copyq; do
    echo "== $app, $history history" >&2
    PEER_APP=$app PEER_OUT="$results/$app.$history" PEER_TEXTS="$results/$history.texts" PEER_IDLE_S=$idle_s \
      PEER_FOOTPRINT=1 "$root/tests/e2e/session.sh" --bin "$bin" "$here/measure.sh" > /dev/null
  done
done

value() { awk -v k="$2" '$1 == k { print $2 }' "$results/$1"; }
printf '%-36s %10s %10s %8s\n' "" Tandrel CopyQ ratio
row() {
  local t c
  t=$(value "tandrel.$1" "$2"); c=$(value "copyq.$1" "$2")
  printf '%-36s %10s %10s %8s\n' "$3" "$t" "$c" "$(awk -v t="$t" -v c="$c" 'BEGIN { if (c > 0) printf "%.2f", t / c; else print "-" }')"
}
row mixed startup_ms "start-up, 5,000 entries (ms)"
row mixed rss_kb "memory, 5,000 entries (kB)"
row mixed idle_cpu_s "idle CPU over ${idle} s (s)"
row large startup_ms "start-up, 25 MB history (ms)"
row large rss_kb "memory, 25 MB history (kB)"
