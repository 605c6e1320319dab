#!/usr/bin/env bash
# screencapture-clipboard.sh TOOL: "TOOL -c -D 1" leaves a PNG of the whole 1920x1080 display on
# the clipboard after it exits; an unknown display number fails without touching the clipboard.
set -euo pipefail
tool=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo before | xclip -selection clipboard > /dev/null 2>&1
if "$tool" -c -D 2 2> "$out/err"; then fail "display 2 of a one-display server was captured"; fi
[ "$(xclip -selection clipboard -o)" = before ] || fail "a failed capture changed the clipboard"

"$tool" -c -D 1 || fail "capture of display 1 exited with $?"
# The tool has exited: what answers now is the clipboard server it left behind.
xclip -selection clipboard -o -t TARGETS > "$out/targets"
grep -qxF image/png "$out/targets" || fail "no image/png target: $(cat "$out/targets")"
xclip -selection clipboard -o -t image/png > "$out/shot.png"

signature=$(od -An -tx1 -N8 "$out/shot.png" | tr -d ' \n')
[ "$signature" = 89504e470d0a1a0a ] || fail "not a PNG (starts $signature)"
# IHDR: width and height are big-endian 32-bit numbers at bytes 16 and 20.
read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$out/shot.png")
width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))
height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
[ "$width" -eq 1920 ] && [ "$height" -eq 1080 ] || fail "captured ${width}x${height}"
echo "PASS"
