#!/usr/bin/env bash
# Killed at any moment (SIGKILL, no chance to clean up) while copies are being saved into a
# history of 10 MB, Tandrel leaves the old or the new history file, whole.
source "$(dirname "$0")/../lib.sh"

mkdir -p "$XDG_CONFIG_HOME/Tandrel" "$XDG_DATA_HOME/Tandrel"
printf '[General]\nmaxItems=5000\n' > "$XDG_CONFIG_HOME/Tandrel/Tandrel.conf"
python3 - "$HISTORY" <<'PY'
import hashlib, json, sys, uuid
items = []
for i in range(3000):
    text = ("entry %d " % i) + "lorem ipsum dolor sit amet " * 110
    stamp = "2024-01-01T%02d:%02d:%02dZ" % (i // 3600, i // 60 % 60, i % 60)
    items.append({"byteSize": len(text), "contentHash": hashlib.sha256(text.encode()).hexdigest(),
                  "createdAt": stamp, "id": str(uuid.uuid4()).upper(), "kind": "text",
                  "lastUsedAt": stamp, "pinned": False, "text": text})
json.dump({"items": items, "version": 1}, open(sys.argv[1], "w"), separators=(",", ":"))
PY
entries=3000

for round in $(seq 10); do
  start_tandrel
  sync_copy
  ( for i in $(seq 40); do copy_text "round $round copy $i"; sleep 0.01; done ) &
  copier=$!
  # A different moment of the save cycle each round.
  sleep "0.$(( 10 + round * 37 % 50 ))"
  kill -KILL "$TANDREL_PID"
  wait "$TANDREL_PID" 2>/dev/null || true
  wait "$copier" 2>/dev/null || true
  # The dead instance's lock stays behind; start_tandrel waits for the next one's.
  rm -f "$XDG_RUNTIME_DIR/com.morvik.tandrel.lock"
  count=$(jq '.items | length' "$HISTORY") || fail "round $round: history.json is not whole"
  [ "$count" -ge "$entries" ] || fail "round $round: $count entries, had $entries"
  entries=$count
done
pass "($entries entries after 10 kills)"
