#!/usr/bin/env bash
# Recording on a Wayland compositor through data control: each kind of copy by Wayland programs,
# the password hint, the text limit, and a copy made by an X11 program under XWayland.
source "$(dirname "$0")/../lib.sh"

copy_text "present at launch"
start_tandrel
grep -q '^Tandrel: clipboard backend: Wayland (zwlr_data_control_manager_v1 on ' "$work/tandrel.log" \
  || fail "backend line: $(cat "$work/tandrel.log")"

copy_text "first"
wait_history 'any(.items[]; .text == "first")' "text copied after launch recorded"
[ "$(history '[.items[] | select(.text == "present at launch")] | length')" = 0 ] \
  || fail "content present at launch was recorded"
copy_text "  spaced"$'\n'
wait_history 'any(.items[]; .text == "  spaced\n")' "text recorded exactly as copied"

# wl-copy offers one type per copy: an image file as image/png.
own image/png=@image:30x20
wait_history 'any(.items[]; .kind == "image" and .label == "Image 30×20")' "PNG from a data-control owner recorded"
cp "$IMAGES/$(history '.items[0].imageFilename')" "$work/30x20.png"
own image/png=@image:31x21
wait_history '.items[0].label == "Image 31×21"' "second PNG recorded"
wl-copy --type image/png < "$work/30x20.png"
wait_history '.items[0].label == "Image 30×20"' "PNG copied with wl-copy moves its entry to the top"
[ "$(history '[.items[] | select(.label == "Image 30×20")] | length')" = 1 ] || fail "same PNG stored twice"

printf 'file:///tmp/one%%20file.txt\r\nfile:///srv/two\r\n' | wl-copy --type text/uri-list
wait_history 'any(.items[]; .kind == "file" and .text == "/tmp/one file.txt\n/srv/two")' "file list recorded"
own "text/uri-list=file:///tmp/three"$'\r\n' "text/plain=three"
wait_history '.items[0].text == "/tmp/three"' "file list beside text recorded as files"
[ "$(history '[.items[] | select(.text == "three")] | length')" = 0 ] || fail "text beside files recorded"

expect_skipped_copies
own "text/plain=not a secret" x-kde-passwordManagerHint=public
wait_history 'any(.items[]; .text == "not a secret")' "a hint other than secret records the text"

# XWayland hands an X11 program's copy to the Wayland seat while an X11 window has the focus, as
# when the user copies in that program.
xev > /dev/null 2>&1 &
xev_pid=$!
pids+=("$xev_pid")
x11_focused() { swaymsg -t get_tree | jq -e '[.. | objects | select(.focused == true and .shell == "xwayland")] | length == 1'; }
wait_for "the X11 window did not get the focus" x11_focused
printf 'from an X11 program' | xclip -selection clipboard -i
wait_history 'any(.items[]; .text == "from an X11 program")' "X11 copy under XWayland recorded"
kill "$xev_pid"

# A display capture (under XWayland) reaches the Wayland clipboard and the history.
"$TANDREL" capture > /dev/null || fail "tandrel capture failed"
# Grabbing and encoding a full screen takes a while on a loaded machine.
wait_for -t 30 "display capture recorded" history_holds '.items[0] | .kind == "image" and .label == "Image 1920×1080"'

# Recording logs nothing beyond what start-up says: the backend chosen, and the hot keys that this
# desktop leaves to the compositor (no global shortcuts portal in the test session).
startup='^Tandrel: (clipboard backend: |this desktop offers no global shortcuts portal|RegisterEventHotKey failed for id [12] \(status -1\))'
grep '^Tandrel: ' "$work/tandrel.log" | grep -Eqv "$startup" \
  && fail "unexpected log line: $(grep '^Tandrel: ' "$work/tandrel.log")"
pass
