#!/usr/bin/env bash
# session.sh [--screen WxHxD] [--tray] [--bin DIR] COMMAND [ARGS...]
# Runs COMMAND in a fresh X session and tears it all down afterwards: Xvfb (1920x1080x24 unless
# --screen says otherwise) with openbox, and with --tray the tray host trayer, all inside
# dbus-run-session so no bus daemon outlives the run, with a temporary HOME and XDG directories.
# Exports for COMMAND (tests source lib.sh, which builds on these):
#   DISPLAY, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, QT_QPA_PLATFORM=xcb,
#   E2E_WORK (a scratch directory removed afterwards), XVFB_PID, TANDREL_BIN (--bin, made absolute).
set -euo pipefail

if [ -z "${TANDREL_E2E_IN_SESSION:-}" ]; then
  export TANDREL_E2E_IN_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

screen=1920x1080x24
tray=
while [ $# -gt 0 ]; do
  case $1 in
  --screen) screen=$2; shift 2 ;;
  --tray) tray=1; shift ;;
  --bin) TANDREL_BIN=$(cd "$2" && pwd); export TANDREL_BIN; shift 2 ;;
  --) shift; break ;;
  *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--screen WxHxD] [--tray] [--bin DIR] COMMAND [ARGS...]" >&2; exit 2; }

source "$(dirname "$0")/session-common.sh"
session_begin

exec 3> "$session_dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp > "$session_dir/xvfb.log" 2>&1 &
XVFB_PID=$!
session_pids+=("$XVFB_PID")
exec 3>&-
await 30 test -s "$session_dir/display" \
  || { echo "session: Xvfb did not start" >&2; cat "$session_dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$session_dir/display")" XVFB_PID

session_home
# The unit tests' CMake setup exports offscreen; the programs here must see the real X server.
export QT_QPA_PLATFORM=xcb

# openbox is ready once it answers for the EWMH desktop it manages. On a loaded machine it has
# been seen, rarely, never to come up: a fresh one is started then.
wm_up=
for _ in 1 2 3; do
  openbox >> "$session_dir/openbox.log" 2>&1 &
  wm_pid=$!
  session_pids+=("$wm_pid")
  if await 10 xdotool get_desktop; then wm_up=1; break; fi
  kill "$wm_pid" 2>/dev/null || true
done
[ -n "$wm_up" ] || { echo "session: openbox did not start on $DISPLAY" >&2; cat "$session_dir/openbox.log" >&2; exit 1; }

if [ -n "$tray" ]; then
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    > "$session_dir/trayer.log" 2>&1 &
  session_pids+=($!)
  # trayer maps its panel once its tray has taken the system-tray selection.
  await 30 xdotool search --onlyvisible --class trayer || { echo "session: trayer did not start" >&2; cat "$session_dir/trayer.log" >&2; exit 1; }
fi

"$@"
