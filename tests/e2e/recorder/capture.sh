#!/usr/bin/env bash
# Recording each kind of copy, the order of kinds, limits and skipped copies.
source "$(dirname "$0")/../lib.sh"

copy_text "present at launch"
start_tandrel

copy_text "first"
wait_history 'any(.items[]; .text == "first")' "text copied after launch recorded"
[ "$(history '[.items[] | select(.text == "present at launch")] | length')" = 0 ] \
  || fail "content present at launch was recorded"
history '.items[] | select(.text == "first") | .kind' | grep -qx text || fail "kind text"

copy_text "second"
wait_history 'any(.items[]; .text == "second")' "second text"
copy_text "first"
wait_history '.items[0].text == "first"' "repeated copy moves to the top"
[ "$(history '[.items[] | select(.text == "first")] | length')" = 1 ] || fail "repeated copy added a second entry"

own image/png=@image:30x20
wait_history 'any(.items[]; .kind == "image" and .label == "Image 30×20")' "PNG recorded"
own image/tiff=@image:31x21
wait_history 'any(.items[]; .kind == "image" and .label == "Image 31×21")' "TIFF recorded"
own image/jpeg=@image:32x22
wait_history 'any(.items[]; .kind == "image" and .label == "Image 32×22")' "JPEG recorded"
for f in $(history '.items[] | select(.kind == "image") | .imageFilename'); do
  [ -s "$XDG_DATA_HOME/Tandrel/images/$f" ] || fail "image file $f missing"
done

own "text/uri-list=file:///tmp/one%20file.txt"$'\r\n'"file:///srv/two"$'\r\n' "text/plain=one file.txt two"
wait_history 'any(.items[]; .kind == "file" and .text == "/tmp/one file.txt\n/srv/two")' "file list recorded"
[ "$(history '[.items[] | select(.text == "one file.txt two")] | length')" = 0 ] || fail "text beside files recorded"

own "text/plain=   " image/png=@image:33x23
wait_history 'any(.items[]; .label == "Image 33×23")' "blank text with PNG records the PNG"

expect_skipped_copies

# Recording logs nothing beyond the backend chosen at start: every skipped copy above is silent.
grep '^Tandrel: ' "$work/tandrel.log" | grep -qv '^Tandrel: clipboard backend: ' \
  && fail "unexpected log line: $(grep '^Tandrel: ' "$work/tandrel.log")"
pass
