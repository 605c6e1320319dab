#!/usr/bin/env bash
# run.sh TEST.sh BIN_DIR: runs one recorder test in a fresh X session (Xvfb with openbox, inside
# dbus-run-session) with a temporary HOME, giving it the helpers below, and tears it all down.
set -euo pipefail

if [ -z "${TANDREL_E2E_RECORDER:-}" ]; then
  export TANDREL_E2E_RECORDER=1
  exec dbus-run-session -- "$0" "$@"
fi

test_script=$1
bin=$(cd "$2" && pwd)
TANDREL="$bin/tandrel"
OWNER="$bin/clipboard-owner"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
XVFB_PID=$!
pids+=("$XVFB_PID")
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "run.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# make test exports offscreen for the unit tests; the app here must see the real X server.
export QT_QPA_PLATFORM=xcb
HISTORY="$XDG_DATA_HOME/Tandrel/history.json"

openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdotool get_desktop > /dev/null 2>&1 && break; sleep 0.05; done

fail() { echo "FAIL: $*" >&2; [ -f "$HISTORY" ] && { echo "history.json:" >&2; head -c 2000 "$HISTORY" >&2; echo >&2; }; exit 1; }

# Polls until the jq filter holds for history.json (bounded; the app records within milliseconds).
wait_history() {
  local filter=$1 what=$2
  for _ in $(seq 150); do
    [ -f "$HISTORY" ] && [ "$(jq -r "$filter" "$HISTORY" 2>/dev/null)" = true ] && return 0
    sleep 0.02
  done
  fail "$what"
}
history() { jq -r "$1" "$HISTORY"; }

start_tandrel() {
  "$TANDREL" 2> "$work/tandrel.log" &
  TANDREL_PID=$!
  pids+=("$TANDREL_PID")
  # The lock is taken once the watcher exists: copies from now on are new.
  for _ in $(seq 150); do [ -e "$XDG_RUNTIME_DIR/com.morvik.tandrel.lock" ] && return 0; sleep 0.02; done
  fail "tandrel did not start: $(cat "$work/tandrel.log")"
}
stop_tandrel() {
  kill -TERM "$TANDREL_PID"
  wait "$TANDREL_PID" || fail "tandrel exited with status $? on SIGTERM"
}

copy_text() { printf '%s' "$1" | xclip -selection clipboard -i; }
# Offers every TYPE=VALUE at once; waits until the owner holds the selection.
own() {
  "$OWNER" "$@" > "$work/owner.out" &
  OWNER_PID=$!
  pids+=("$OWNER_PID")
  for _ in $(seq 150); do grep -q ready "$work/owner.out" 2>/dev/null && return 0; sleep 0.02; done
  fail "clipboard-owner did not start"
}
# A copy that is certainly recorded, to know that everything copied before it was considered.
sync_marker=0
sync_copy() {
  sync_marker=$((sync_marker + 1))
  copy_text "sync-$sync_marker"
  wait_history "any(.items[]; .text == \"sync-$sync_marker\")" "sync copy $sync_marker recorded"
}

source "$test_script"
echo "PASS: $(basename "$test_script")"
