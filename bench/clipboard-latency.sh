#!/usr/bin/env bash
# clipboard-latency.sh BIN_DIR: copy → history-file latency and bursts, on headless sway (wl-copy,
# the Wayland backend) beside Xvfb (xclip, the X11 backend), in one run. Each session runs
# clipboard-latency-run.sh; this script prints the figures side by side.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:?usage: $0 BIN_DIR}" && pwd)
out=$(mktemp -d)
chmod 777 "$out"
trap 'rm -rf "$out"' EXIT

BENCH_OUT=$out/x11 "$here/../tests/e2e/session.sh" --bin "$bin" "$here/clipboard-latency-run.sh"
BENCH_OUT=$out/wayland "$here/../tests/e2e/wayland-session.sh" --bin "$bin" "$here/clipboard-latency-run.sh"

printf '%-34s %12s %12s\n' "" "X11 (xclip)" "Wayland (wl-copy)"
while read -r key label; do
  printf '%-34s %12s %12s\n' "$label" "$(awk -v k="$key" '$1 == k { print $2 }' "$out/x11")" \
    "$(awk -v k="$key" '$1 == k { print $2 }' "$out/wayland")"
done <<'KEYS'
latency_ms copy → history, median of 40 (ms)
copy_ms the copying program alone (ms)
burst_tight 100 copies back to back: recorded
burst_50ms 100 copies 50 ms apart: recorded
KEYS
