#!/usr/bin/env bash
# "tandrel-screencapture -c -D 1" leaves a PNG of the whole 1920x1080 display on the clipboard
# after it exits; an unknown display number fails without touching the clipboard.
source "$(dirname "$0")/../lib.sh"
tool="$bin/tandrel-screencapture"

echo before | xclip -selection clipboard > /dev/null 2>&1
if "$tool" -c -D 2 2> "$work/err"; then fail "display 2 of a one-display server was captured"; fi
[ "$(clipboard)" = before ] || fail "a failed capture changed the clipboard"

"$tool" -c -D 1 || fail "capture of display 1 exited with $?"
# The tool has exited: what answers now is the clipboard server it left behind.
clipboard -t TARGETS > "$work/targets"
grep -qxF image/png "$work/targets" || fail "no image/png target: $(cat "$work/targets")"
clipboard -t image/png > "$work/shot.png"

signature=$(od -An -tx1 -N8 "$work/shot.png" | tr -d ' \n')
[ "$signature" = 89504e470d0a1a0a ] || fail "not a PNG (starts $signature)"
[ "$(png_size "$work/shot.png")" = 1920x1080 ] || fail "captured $(png_size "$work/shot.png")"
pass
