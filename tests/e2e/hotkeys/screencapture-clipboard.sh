#!/usr/bin/env bash
# "tandrel-screencapture -c -D 1" leaves a PNG of the whole 1920x1080 display on the clipboard
# after it exits, as does "-D 0" (the display under the pointer); an unknown display number fails
# without touching the clipboard.
source "$(dirname "$0")/../lib.sh"
tool="$bin/tandrel-screencapture"

echo before | xclip -selection clipboard > /dev/null 2>&1
for n in 2 -1; do
  if "$tool" -c -D $n 2> "$work/err"; then fail "display $n of a one-display server was captured"; fi
done
[ "$(clipboard)" = before ] || fail "a failed capture changed the clipboard"

xdotool mousemove 700 500
for n in 1 0; do
  echo before | xclip -selection clipboard > /dev/null 2>&1
  "$tool" -c -D $n || fail "capture of display $n exited with $?"
  # The tool has exited: what answers now is the clipboard server it left behind.
  clipboard -t TARGETS > "$work/targets"
  grep -qxF image/png "$work/targets" || fail "-D $n: no image/png target: $(cat "$work/targets")"
  clipboard -t image/png > "$work/shot.png"

  signature=$(od -An -tx1 -N8 "$work/shot.png" | tr -d ' \n')
  [ "$signature" = 89504e470d0a1a0a ] || fail "-D $n: not a PNG (starts $signature)"
  [ "$(png_size "$work/shot.png")" = 1920x1080 ] || fail "-D $n: captured $(png_size "$work/shot.png")"
done
pass
