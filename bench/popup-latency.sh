#!/usr/bin/env bash
# popup-latency.sh BIN_DIR [RUNS]: the popup key → popup shown, and Return in the popup → the
# entry's text in the window in front (the paster's 150 ms wait for the focus included), with a
# 5,000-entry history, medians of RUNS (20), on headless sway beside Xvfb in one run. On sway the
# key runs `tandrel toggle` through the compositor's binding, a process start and a D-Bus call;
# on X11 Tandrel grabs the key itself. "Shown" is the window mapped: viewable on X11, present in
# sway's tree on Wayland. Each session runs popup-latency-run.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:?usage: $0 BIN_DIR [RUNS]}" && pwd)
export BENCH_RUNS=${2:-20}
out=$(mktemp -d)
chmod 777 "$out"
trap 'rm -rf "$out"' EXIT

BENCH_OUT=$out/x11 "$here/../tests/e2e/session.sh" --bin "$bin" "$here/popup-latency-run.sh"
BENCH_OUT=$out/wayland "$here/../tests/e2e/wayland-session.sh" --bin "$bin" \
  "$here/popup-latency-run.sh"

printf '%-44s %10s %10s\n' "medians of $BENCH_RUNS" "X11" "Wayland"
while read -r key label; do
  printf '%-44s %10s %10s\n' "$label" "$(awk -v k="$key" '$1 == k { print $2 }' "$out/x11")" \
    "$(awk -v k="$key" '$1 == k { print $2 }' "$out/wayland")"
done <<'KEYS'
shown_ms popup key → popup shown (ms)
pasted_ms Return → text in the target (ms)
measure_ms the measurement alone: key + one poll (ms)
KEYS
