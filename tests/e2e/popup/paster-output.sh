#!/usr/bin/env bash
# What choosing an entry puts on the X clipboard: an image entry offers the stored PNG byte for
# byte and a TIFF of the same image made on request; a file entry offers text/uri-list and
# x-special/gnome-copied-files.
source "$(dirname "$0")/../lib.sh"
info="$bin/image-info"

has_target() { clipboard -t TARGETS 2>/dev/null | grep -qxF "$1"; }
owner_gone() { ! kill -0 "$OWNER_PID" 2>/dev/null; }
# choose_newest: the popup's Ctrl+1 chooses the first history entry. The clipboard-owner that
# made the copy leaves once the paster's write takes the clipboard from it.
choose_newest() {
  open_popup
  xdotool key ctrl+1
  wait_for "the popup did not close after Ctrl+1" popup_hidden
  wait_for "the paster did not take the clipboard over" owner_gone
}

start_tandrel
own image/png=@image:37x23
wait_history 'any(.items[]; .kind == "image" and .label == "Image 37×23")' "PNG copy recorded"
stored="$IMAGES/$(history '.items[0].imageFilename')"
choose_newest
has_target image/png || fail "no image/png target: $(clipboard -t TARGETS)"
has_target image/tiff || fail "no image/tiff target: $(clipboard -t TARGETS)"
clipboard -t image/png > "$work/pasted.png"
cmp -s "$work/pasted.png" "$stored" || fail "pasted PNG differs from the stored $(basename "$stored")"
clipboard -t image/tiff > "$work/pasted.tiff"
[ "$(od -An -c -N2 "$work/pasted.tiff" | tr -d ' ')" = II ] || [ "$(od -An -c -N2 "$work/pasted.tiff" | tr -d ' ')" = MM ] \
  || fail "image/tiff is not a TIFF"
[ "$("$info" "$work/pasted.tiff" tiff)" = "tiff 37x23" ] || fail "TIFF reads as '$("$info" "$work/pasted.tiff" tiff 2>&1)'"
wait_history '.items[0].kind == "image"' "the chosen image did not move to the top"

mkdir -p "$work/files"
touch "$work/files/one file.txt" "$work/files/two"
one="file://$work/files/one%20file.txt" two="file://$work/files/two"
own "text/uri-list=$one"$'\r\n'"$two"$'\r\n'
wait_history 'any(.items[]; .kind == "file")' "file copy recorded"
choose_newest
has_target text/uri-list || fail "no text/uri-list target: $(clipboard -t TARGETS)"
has_target x-special/gnome-copied-files || fail "no x-special/gnome-copied-files target: $(clipboard -t TARGETS)"
[ "$(clipboard -t text/uri-list | tr -d '\r')" = "$one"$'\n'"$two" ] \
  || fail "text/uri-list is '$(clipboard -t text/uri-list)'"
[ "$(clipboard -t x-special/gnome-copied-files)" = "copy"$'\n'"$one"$'\n'"$two" ] \
  || fail "x-special/gnome-copied-files is '$(clipboard -t x-special/gnome-copied-files)'"
pass
