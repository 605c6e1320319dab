#!/usr/bin/env bash
# session.sh COMMAND...: runs COMMAND in a fresh X session (Xvfb 1920x1080 with openbox) inside
# dbus-run-session, with a temporary HOME, and tears everything down afterwards.
set -euo pipefail

if [ -z "${TANDREL_E2E_IN_SESSION:-}" ]; then
  export TANDREL_E2E_IN_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "session: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xdotool get_desktop > /dev/null 2>&1 && break
  sleep 0.1
done

"$@"
