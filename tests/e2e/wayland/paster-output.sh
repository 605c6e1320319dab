#!/usr/bin/env bash
# What choosing an entry in the popup or with `tandrel copy` puts on the Wayland
# clipboard: the text, the stored PNG byte for byte with a TIFF made on request, and the files;
# none of it is recorded again, and the next copy is.
source "$(dirname "$0")/../lib.sh"
info="$bin/image-info"

has_type() { clipboard -t TARGETS 2>/dev/null | grep -qxF "$1"; }
# choose ROW: the popup's Ctrl+ROW chooses that history entry.
# The compositor hands the keyboard to a new X11 window a moment after it is mapped.
popup_focused() { swaymsg -t get_tree | jq -e '[.. | objects | select(.focused == true and .name == "Tandrel")] | length == 1'; }
choose() {
  open_popup
  wait_for "the popup did not get the keyboard" popup_focused
  press "ctrl+$1"
  wait_for "the popup did not close after Ctrl+$1" popup_hidden
}
entries() { history '.items | length'; }

start_tandrel
copy_text "chosen text"
wait_history 'any(.items[]; .text == "chosen text")' "text recorded"
copy_text "newer text"
wait_history '.items[0].text == "newer text"' "newer text recorded"
choose 2
wait_for "the chosen text is not on the clipboard" clipboard_is "chosen text"
wait_history '.items[0].text == "chosen text"' "the chosen entry moved to the top"

own image/png=@image:37x23
wait_history '.items[0].label == "Image 37×23"' "PNG recorded"
stored="$IMAGES/$(history '.items[0].imageFilename')"
copy_text "after the image"
wait_history '.items[0].text == "after the image"' "text after the image recorded"
choose 2
wait_for "no image/png offered" has_type image/png
has_type image/tiff || fail "no image/tiff offered: $(clipboard -t TARGETS)"
clipboard -t image/png > "$work/pasted.png"
cmp -s "$work/pasted.png" "$stored" || fail "pasted PNG differs from the stored $(basename "$stored")"
clipboard -t image/tiff > "$work/pasted.tiff"
[ "$("$info" "$work/pasted.tiff" tiff)" = "tiff 37x23" ] || fail "TIFF reads as '$("$info" "$work/pasted.tiff" tiff 2>&1)'"

mkdir -p "$work/files"
touch "$work/files/one file.txt" "$work/files/two"
one="file://$work/files/one%20file.txt" two="file://$work/files/two"
printf '%s\r\n%s\r\n' "$one" "$two" | wl-copy --type text/uri-list
wait_history '.items[0].kind == "file"' "file copy recorded"
copy_text "after the files"
wait_history '.items[0].text == "after the files"' "text after the files recorded"
choose 2
wait_for "no text/uri-list offered" has_type text/uri-list
[ "$(clipboard -t text/uri-list | tr -d '\r')" = "$one"$'\n'"$two" ] \
  || fail "text/uri-list is '$(clipboard -t text/uri-list)'"
[ "$(clipboard -t x-special/gnome-copied-files)" = "copy"$'\n'"$one"$'\n'"$two" ] \
  || fail "x-special/gnome-copied-files is '$(clipboard -t x-special/gnome-copied-files)'"

# An image entry whose file is gone empties the clipboard; that is the paster's own change too.
own image/png=@image:41x17
wait_history '.items[0].label == "Image 41×17"' "second PNG recorded"
rm "$IMAGES/$(history '.items[0].imageFilename')"
copy_text "after the lost image"
wait_history '.items[0].text == "after the lost image"' "text after the lost image recorded"
choose 2
offers_nothing() { ! clipboard -t TARGETS | grep -qE '^(image/png|text/plain)'; }
wait_for "the clipboard still offers data: $(clipboard -t TARGETS)" offers_nothing

# The command line's copy goes through the same paster.
"$TANDREL" copy "$(history '.items[] | select(.text == "newer text") | .id')" > /dev/null \
  || fail "tandrel copy failed"
wait_for "tandrel copy did not put the entry on the clipboard" clipboard_is "newer text"
wait_history '.items[0].text == "newer text"' "the copied entry moved to the top"

# The paster's own writes were not recorded as copies: only the entries made above.
sync_copy
[ "$(entries)" = 9 ] || fail "expected 9 entries, found $(entries): $(history '[.items[] | .text // .label]')"
pass
