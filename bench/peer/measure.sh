#!/usr/bin/env bash
# Run by tests/e2e/session.sh inside a fresh session: measures $PEER_APP, writes "key value"
# lines to $PEER_OUT. See compare-copyq.sh and footprint.sh.
# Optional: PEER_TEXTS, a file of the history's texts (one JSON string a line, newest first,
# texts.py), instead of 5,000 short lines; PEER_IDLE_S, the idle span (60 s, 0 skips it);
# PEER_FOOTPRINT=1 stops after start-up, memory and idle CPU.
source "$(dirname "$0")/../../tests/e2e/lib.sh"
texts=${PEER_TEXTS:-}
if [ -z "$texts" ]; then
  texts=$work/texts
  for i in $(seq 0 4999); do
    printf '"history entry %d: the quick brown fox jumps over the lazy dog, again and again"\n' "$i"
  done > "$texts"
fi
entries=$(wc -l < "$texts")
idle_s=${PEER_IDLE_S:-60}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

case $PEER_APP in
tandrel)
  prepare() {
    mkdir -p "$XDG_DATA_HOME/Tandrel" "$XDG_CONFIG_HOME/Tandrel"
    printf '[General]\nmaxItems=%d\n' "$entries" > "$XDG_CONFIG_HOME/Tandrel/Tandrel.conf"
    python3 - "$texts" "$XDG_DATA_HOME/Tandrel/history.json" <<'PY'
import hashlib, json, sys, uuid
source, path = sys.argv[1], sys.argv[2]
items = []
for i, line in enumerate(open(source)):
    text = json.loads(line)
    items.append({"byteSize": len(text.encode()), "contentHash": hashlib.sha256(("text:" + text).encode()).hexdigest(),
                  "createdAt": "2025-01-01T00:00:00Z", "id": str(uuid.uuid4()).upper(), "kind": "text",
                  "lastUsedAt": "2025-01-01T%02d:%02d:%02dZ" % (i // 3600 % 24, i // 60 % 60, i % 60),
                  "pinned": False, "text": text})
json.dump({"items": items, "version": 1}, open(path, "w"), separators=(",", ":"))
PY
  }
  launch() { "$TANDREL" 2> /dev/null & APP_PID=$!; pids+=("$APP_PID"); }
  # The newest entry is the file's first; reading its head keeps the poll itself cheap.
  newest_is() {
    local head=
    [ -f "$HISTORY" ] && read -r -N 1024 head < "$HISTORY" || true
    [[ $head == *"\"text\":\"$1\""* ]]
  }
  seen() { newest_is "$1"; }
  probe_seen() {
    local head=
    [ -f "$HISTORY" ] && read -r -N 1024 head < "$HISTORY" || true
    [[ $head == *'"text":"probe-'* ]]
  }
  count_burst() { jq '[.items[] | select(.text | startswith("burst-"))] | length' "$HISTORY"; }
  ;;
copyq)
  prepare() {
    copyq > /dev/null 2>&1 & local pid=$!
    for _ in $(seq 200); do copyq size > /dev/null 2>&1 && break; sleep 0.05; done
    copyq config maxitems "$entries" > /dev/null
    # Oldest first, so the newest ends on top; a few per call keeps each command line short.
    python3 -c 'import json, sys; [print(json.loads(l), end="\0") for l in reversed(open(sys.argv[1]).readlines())]' \
      "$texts" | xargs -0 -n 20 copyq add > /dev/null
    copyq exit > /dev/null 2>&1 || true
    wait "$pid" 2> /dev/null || true
  }
  launch() { copyq > /dev/null 2>&1 & APP_PID=$!; pids+=("$APP_PID"); }
  newest_is() { [ "$(copyq read 0 2> /dev/null)" = "$1" ]; }
  seen() { newest_is "$1"; }
  probe_seen() { [[ $(copyq read 0 2> /dev/null) == probe-* ]]; }
  count_burst() { copyq eval 'var n = 0; for (var i = 0; i < size(); ++i) if (str(read(i)).indexOf("burst-") == 0) ++n; print(n)'; }
  ;;
esac

prepare
start=$(now_ms)
launch
# Start-up ends when any probe is recorded: a probe copied before the program listens is lost,
# and a save slower than the wait below must not make the loop miss the one that was recorded.
for i in $(seq 1000); do
  copy_text "probe-$i"
  for _ in 1 2 3 4 5; do probe_seen && break 2; sleep 0.01; done
done
echo "startup_ms $(( $(now_ms) - start ))" > "$PEER_OUT"
sleep 1
echo "rss_kb $(rss_kb "$APP_PID")" >> "$PEER_OUT"

if [ "$idle_s" -gt 0 ]; then
before=$(cpu_ticks "$APP_PID")
sleep "$idle_s"
echo "idle_cpu_s $(awk -v t=$(( $(cpu_ticks "$APP_PID") - before )) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }')" >> "$PEER_OUT"
fi
[ -z "${PEER_FOOTPRINT:-}" ] || exit 0

latencies=() polls=() copies=()
for i in $(seq 20); do
  start=$(now_ms)
  copy_text "latency-$i"
  copies+=($(( $(now_ms) - start )))
  until newest_is "latency-$i"; do :; done
  latencies+=($(( $(now_ms) - start )))
  start=$(now_ms); newest_is "latency-$i"; polls+=($(( $(now_ms) - start )))
  sleep 0.1
done
echo "latency_ms $(printf '%s\n' "${latencies[@]}" | median)" >> "$PEER_OUT"
echo "xclip_ms $(printf '%s\n' "${copies[@]}" | median)" >> "$PEER_OUT"
echo "poll_ms $(printf '%s\n' "${polls[@]}" | median)" >> "$PEER_OUT"

for i in $(seq 100); do
  copy_text "burst-$i"
  sleep 0.05
done
sleep 2
echo "burst $(count_burst)" >> "$PEER_OUT"
