#!/usr/bin/env bash
# The command line against the running instance over D-Bus: every command, its exit status and
# its effect on the clipboard, the popup and history.json; the D-Bus interface as the repository
# documents it; a command and a second start with no instance or with one.
source "$(dirname "$0")/../lib.sh"
XML="$(dirname "$0")/../../../Tandrel/control/com.morvik.tandrel.xml"

# run_cli EXPECTED_STATUS ARGS...: runs tandrel ARGS, output in $work/out and $work/err.
run_cli() {
  local expected=$1; shift
  local status=0
  "$TANDREL" "$@" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq "$expected" ] \
    || fail "tandrel $* exited with $status, not $expected; stderr: $(cat "$work/err")"
}

# No instance: a clear error and status 1; --help and --version need no instance and no lock.
run_cli 1 list
grep -q "Tandrel is not running" "$work/err" || fail "no-instance message: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "an error wrote to standard output"
run_cli 0 --version
grep -qx "Tandrel [0-9][0-9.]*" "$work/out" || fail "--version printed $(cat "$work/out")"
run_cli 0 --help
grep -q "clear-unpinned" "$work/out" || fail "--help does not list the commands"
run_cli 2 no-such-command
[ ! -e "$XDG_RUNTIME_DIR/com.morvik.tandrel.lock" ] || fail "a command took the instance lock"

seed_history "alpha one" "beta two" "pin:gamma pinned"
start_tandrel
sync_copy
wait_for "the running instance does not answer on the bus" "$TANDREL" list

# The object answers with exactly the interface the repository documents.
gdbus introspect --session --dest com.morvik.tandrel --object-path /com/morvik/tandrel --xml \
  > "$work/live.xml" || fail "introspection failed"
python3 - "$XML" "$work/live.xml" <<'PY' || fail "the running interface differs from $XML"
import sys, xml.etree.ElementTree as ET
def interface(path):
    node = ET.parse(path).getroot()
    iface = next(i for i in node.iter("interface") if i.get("name") == "com.morvik.tandrel")
    def member(m):
        args = [(a.get("type"), a.get("direction", "in" if m.tag == "method" else "out")) for a in m.iter("arg")]
        # In and out arguments are separate sequences; Qt lists the out ones first.
        return (m.tag, m.get("name"), tuple(a for a in args if a[1] == "in"), tuple(a for a in args if a[1] == "out"))
    return sorted(member(m) for m in iface if m.tag in ("method", "signal"))
documented, live = interface(sys.argv[1]), interface(sys.argv[2])
if documented != live:
    print("documented:", documented, "\nlive:", live, file=sys.stderr)
    sys.exit(1)
PY

# list: one tab-separated line per entry, in history order; --json with the documented fields.
run_cli 0 list
letter=$(history '.items[3].shortcutLetter')
[ "$(cut -f1,3,4,5 "$work/out")" = "$(printf '1\ttext\t-\tsync-1\n2\ttext\t-\talpha one\n3\ttext\t-\tbeta two\n4\ttext\t%s\tgamma pinned' "$letter")" ] \
  || fail "list printed: $(cat "$work/out")"
[ "$(cut -f2 "$work/out" | head -n1)" = "$(history '.items[0].id')" ] || fail "list shows another id"
run_cli 0 list --json
jq -e '[.[].preview] == ["sync-1", "alpha one", "beta two", "gamma pinned"]
       and [.[].position] == [1, 2, 3, 4] and .[3].pinned and .[3].letter == $letter
       and (.[3].pinnedAt | test("Z$")) and (.[0] | has("pinnedAt") | not)
       and all(.[]; (.id | test("^[0-9A-F-]{36}$")) and .kind == "text" and (.createdAt | test("Z$")))' \
  --arg letter "$letter" "$work/out" > /dev/null || fail "list --json printed: $(cat "$work/out")"

# search: matches only, numbered as in list.
run_cli 0 search beta
[ "$(cut -f1,5 "$work/out")" = "$(printf '3\tbeta two')" ] || fail "search printed: $(cat "$work/out")"
run_cli 0 search --json zzz
jq -e '. == []' "$work/out" > /dev/null || fail "a search without matches printed $(cat "$work/out")"

# copy by number and by id (any case): on the clipboard, moved to the top, not recorded twice.
run_cli 0 copy 3
wait_for "copy 3 did not put the entry on the clipboard" clipboard_is "beta two"
wait_history '.items[0].text == "beta two"' "the copied entry did not move to the top"
alpha=$(history '.items[] | select(.text == "alpha one") | .id')
run_cli 0 copy "${alpha,,}"
wait_for "copy ID did not put the entry on the clipboard" clipboard_is "alpha one"
wait_history '.items[0].text == "alpha one" and (.items | length) == 4' "copy ID changed the history wrongly"
run_cli 1 copy 5
grep -q "no entry number 5" "$work/err" || fail "copy 5 said: $(cat "$work/err")"
run_cli 1 copy 01234567-89AB-CDEF-0123-456789ABCDEF
grep -q "no entry with id" "$work/err" || fail "copy of an unknown id said: $(cat "$work/err")"
run_cli 2 copy
run_cli 2 pin 1 --paste

# pin and unpin, watched on the bus: every change announces HistoryChanged.
gdbus monitor --session --dest com.morvik.tandrel > "$work/signals" 2>&1 &
pids+=($!)
wait_for "gdbus monitor did not start" grep -q "Monitoring" "$work/signals"
run_cli 0 pin "$alpha"
wait_history '.items[] | select(.text == "alpha one") | .pinned and (.shortcutLetter | length) == 1' "pin did not pin"
run_cli 0 pin "$alpha"
history '[.items[] | select(.pinned)] | length' | grep -qx 2 || fail "pinning twice unpinned"
wait_for "no HistoryChanged signal after pin" grep -q "HistoryChanged" "$work/signals"
run_cli 0 unpin "$alpha"
wait_history '.items[] | select(.text == "alpha one") | .pinned | not' "unpin did not unpin"

# delete by number.
run_cli 0 list
sync_line=$(grep -P '\tsync-1$' "$work/out" | cut -f1)
run_cli 0 delete "$sync_line"
wait_history 'all(.items[]; .text != "sync-1")' "delete did not remove the entry"

# toggle shows and hides the popup; show shows it.
run_cli 0 toggle
wait_for "toggle did not open the popup" popup_visible
run_cli 0 toggle
wait_for "toggle did not close the popup" popup_hidden
sleep 0.3 # the popup does not reopen within 250 ms of closing
run_cli 0 show
wait_for "show did not open the popup" popup_visible
xdotool key Escape
wait_for "Escape did not close the popup" popup_hidden

# A second plain start leaves with the usual line and opens the first instance's popup.
sleep 0.3
before=$(sha256sum "$HISTORY")
"$TANDREL" 2> "$work/second.log" || fail "second instance exited with status $?"
grep -qx "Tandrel: another instance is running, exiting" "$work/second.log" \
  || fail "second instance said: $(cat "$work/second.log")"
wait_for "a second start did not show the popup of the first" popup_visible
[ "$(sha256sum "$HISTORY")" = "$before" ] || fail "a second start changed the history"
xdotool key Escape
wait_for "Escape did not close the popup" popup_hidden

# capture: the display enters the history as an image.
run_cli 0 capture
wait_for -t 15 "capture added no image entry" history_holds 'any(.items[]; .kind == "image")'

# clear-unpinned keeps the pins only.
run_cli 0 clear-unpinned
wait_history '[.items[].text] == ["gamma pinned"]' "clear-unpinned did not keep exactly the pin"

# quit returns once the instance has saved and ended.
rm "$HISTORY"
run_cli 0 quit
[ -f "$HISTORY" ] || fail "quit returned before the history was saved"
status=0
wait "$TANDREL_PID" || status=$?
[ "$status" -eq 0 ] || fail "tandrel exited with status $status after quit"
[ -f "$HISTORY" ] || fail "quit did not save the history"
run_cli 1 list
pass
