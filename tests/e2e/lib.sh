# Sourced by every end-to-end test, which session.sh runs inside a fresh X session (or
# wayland-session.sh inside a headless Wayland compositor; then the clipboard helpers below work
# on the Wayland clipboard):
#   #!/usr/bin/env bash
#   source "$(dirname "$0")/../lib.sh"
# Gives the test strict mode, a scratch directory $work, the programs under test, the helpers
# below and a teardown of every process the test started (listed in the array pids).
set -euo pipefail

[ -n "${TANDREL_E2E_IN_SESSION:-}" ] || { echo "run this test through tests/e2e/session.sh" >&2; exit 2; }

work=${E2E_WORK:?}
bin=${TANDREL_BIN:?session.sh --bin DIR names the bin directory of the build}
TANDREL="$bin/tandrel"
OWNER="$bin/clipboard-owner"
HISTORY="$XDG_DATA_HOME/Tandrel/history.json"
IMAGES="$XDG_DATA_HOME/Tandrel/images"
TANDREL_PID=

pids=()
e2e_cleanup() {
  # A test may have stopped a process (SIGSTOP); it must wake to die.
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$HISTORY" ]; then echo "--- history.json:" >&2; head -c 2000 "$HISTORY" >&2; echo >&2; fi
  if [ -s "$work/tandrel.log" ]; then echo "--- tandrel output:" >&2; tail -n 20 "$work/tandrel.log" >&2; fi
  exit 1
}
pass() { echo "PASS: $(basename "$0")${1:+ $1}"; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# wait_for [-t SECONDS] WHAT COMMAND...: polls COMMAND every 20 ms until it succeeds; fails the
# test with WHAT after SECONDS (5). The bound is generous for a loaded machine; the things waited
# for normally take milliseconds.
wait_for() {
  local seconds=5
  if [ "$1" = -t ]; then seconds=$2; shift 2; fi
  local what=$1; shift
  local deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
  until "$@" > /dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || fail "$what (waited ${seconds} s)"
    sleep 0.02
  done
}

history() { jq -r "$1" "$HISTORY"; }
history_holds() { [ -f "$HISTORY" ] && [ "$(jq -r "$1" "$HISTORY" 2>/dev/null)" = true ]; }
# wait_history FILTER WHAT: until the jq FILTER holds for history.json.
wait_history() { wait_for "$2" history_holds "$1"; }

# start_tandrel [--first-start]: without the option the data folder exists beforehand, so the app
# skips its very first start greeting (a notification, and the popup when there is no tray).
start_tandrel() {
  [ "${1:-}" = --first-start ] || mkdir -p "$XDG_DATA_HOME/Tandrel"
  "$TANDREL" >> "$work/tandrel.log" 2>&1 &
  TANDREL_PID=$!
  pids+=("$TANDREL_PID")
  # The lock is taken once the watcher exists: copies from now on are new.
  wait_for "tandrel did not start" test -e "$XDG_RUNTIME_DIR/com.morvik.tandrel.lock"
}
stop_tandrel() {
  kill -TERM "$TANDREL_PID"
  local status=0
  wait "$TANDREL_PID" || status=$?
  [ "$status" -eq 0 ] || fail "tandrel exited with status $status on SIGTERM"
}
tandrel_running() { kill -0 "$TANDREL_PID" 2>/dev/null; }

copy_text() { printf '%s' "$1" | xclip -selection clipboard -i; }
# own TYPE=VALUE...: a clipboard-owner offering every TYPE at once, holding the selection.
own() {
  "$OWNER" "$@" > "$work/owner.out" &
  OWNER_PID=$!
  pids+=("$OWNER_PID")
  wait_for "clipboard-owner did not start" grep -q ready "$work/owner.out"
}
# A copy that is certainly recorded, to know that everything copied before it was considered.
# Right after start_tandrel it also means start-up has finished: the watcher runs in the event
# loop, which starts only after the hot keys are grabbed.
sync_marker=0
sync_copy() {
  sync_marker=$((sync_marker + 1))
  copy_text "sync-$sync_marker"
  wait_history "any(.items[]; .text == \"sync-$sync_marker\")" "sync copy $sync_marker recorded"
}

# The copies the recorder skips on every display server: one a password manager marks secret, and
# a text one byte over the limit (one at the limit is recorded).
expect_skipped_copies() {
  own "text/plain=hunter2" x-kde-passwordManagerHint=secret
  sync_copy
  [ "$(history '[.items[] | select(.text == "hunter2")] | length')" = 0 ] || fail "password-manager copy recorded"
  local long
  long=$(head -c 500000 /dev/zero | tr '\0' 'a')
  copy_text "$long"
  wait_history 'any(.items[]; .byteSize == 500000)' "500,000-byte text recorded"
  copy_text "${long}b"
  sync_copy
  [ "$(history '[.items[] | select(.byteSize > 500000)] | length')" = 0 ] || fail "500,001-byte text recorded"
}

clipboard() { xclip -selection clipboard -o "$@"; }
clipboard_is() { [ "$(clipboard 2>/dev/null)" = "$1" ]; }

if [ -n "${TANDREL_E2E_WAYLAND:-}" ]; then
  OWNER="$bin/wayland-clipboard-owner"
  # wl-copy serves the copy from the background until another copy replaces it.
  copy_text() { printf '%s' "$1" | wl-copy; }
  # clipboard [-t TYPE]: as xclip -o; the type TARGETS lists the offered types.
  clipboard() {
    if [ "${1:-}" = -t ] && [ "${2:-}" = TARGETS ]; then wl-paste --list-types; return; fi
    wl-paste --no-newline "$@"
  }
fi

# start_paste_target (X11): the test window whose line edit every paste appends to ($work/pasted),
# shown and made the active window; its id is left in $paste_target.
start_paste_target() {
  "$bin/paste-target" "$work/pasted" > "$work/paste-target.log" 2>&1 &
  pids+=($!)
  target_window() { xdotool search --onlyvisible --name '^paste-target$' | head -n1; }
  wait_for "the paste target window did not appear" target_window
  paste_target=$(target_window)
  xdotool windowactivate --sync "$paste_target"
}

# The popup is the app's tool window (window type UTILITY): the tray icon and the status menu
# carry the same title "Tandrel" but other types.
popup_visible() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$TANDREL_PID" --name '^Tandrel$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_UTILITY && return 0
  done
  return 1
}
popup_hidden() { ! popup_visible; }
open_popup() {
  press super+shift+c
  wait_for "Super+Shift+C did not open the popup" popup_visible
}
# press KEYS: one key with modifiers, in xdotool's notation (ctrl+2, super+shift+c, Return).
press() { xdotool key "$1"; }
type_text() { xdotool type --delay 20 "$1"; }

if [ -n "${TANDREL_E2E_WAYLAND:-}" ]; then
  # Keys come from one virtual keyboard of ours for the whole test: sway refreshes the focused
  # window's keyboard focus whenever a keyboard is added, which a client per key (wtype) would do
  # while the popup is open.
  keyboard() {
    if [ -z "${KEYBOARD_FD:-}" ]; then
      mkfifo "$work/keyboard.in"
      QT_QPA_PLATFORM=offscreen "$bin/wayland-probe" keyboard < "$work/keyboard.in" \
        > "$work/keyboard.out" 2>&1 &
      pids+=($!)
      exec {KEYBOARD_FD}> "$work/keyboard.in"
      keyboard_lines=0
    fi
    echo "$1" >&"$KEYBOARD_FD"
    keyboard_lines=$((keyboard_lines + 1))
    wait_for "the virtual keyboard did not answer '$1'" keyboard_answered
    ! grep -qv '^ok$' "$work/keyboard.out" || fail "the virtual keyboard: $(cat "$work/keyboard.out")"
  }
  keyboard_answered() { [ "$(grep -c . "$work/keyboard.out")" -ge "$keyboard_lines" ]; }
  press() { keyboard "key $1"; }
  type_text() { keyboard "type $1"; }
  # tree_has JQ_CONDITION: some window in sway's tree satisfies the condition.
  tree_has() { swaymsg -t get_tree | jq -e "[.. | objects | select(.pid? != null and ($1))] | length > 0" > /dev/null; }
  popup_visible() { tree_has '.app_id == "tandrel" and .name == "Tandrel" and .visible == true'; }
  focused_app_is() { tree_has ".focused == true and .app_id == \"$1\""; }
fi

# png_size FILE: "WIDTHxHEIGHT" from the PNG header (big-endian numbers at bytes 16 and 20).
png_size() {
  local w1 w2 w3 w4 h1 h2 h3 h4
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))x$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))"
}

# seed_history ENTRY...: writes history.json before the app starts, one text entry per ENTRY,
# newest first, all used long ago; "pin:TEXT" is pinned (the app gives it its shortcut letter).
# seed_history --filler N: N distinct filler texts instead.
seed_history() {
  mkdir -p "$XDG_DATA_HOME/Tandrel"
  python3 - "$HISTORY" "$@" <<'PY'
import hashlib, json, sys, uuid
path, args = sys.argv[1], sys.argv[2:]
if args[:1] == ["--filler"]:
    args = ["history entry %d: the quick brown fox jumps over the lazy dog" % i for i in range(int(args[1]))]
items = []
for i, entry in enumerate(args):
    pinned = entry.startswith("pin:")
    text = entry[4:] if pinned else entry
    stamp = "2024-01-01T00:%02d:%02dZ" % (59 - i // 60 % 60, 59 - i % 60)
    item = {"byteSize": len(text.encode()), "contentHash": hashlib.sha256(("text:" + text).encode()).hexdigest(),
            "createdAt": stamp, "id": str(uuid.uuid4()).upper(), "kind": "text", "lastUsedAt": stamp,
            "pinned": pinned, "text": text}
    if pinned:
        item["pinnedAt"] = stamp
    items.append(item)
json.dump({"items": items, "version": 1}, open(path, "w"), separators=(",", ":"))
PY
}
