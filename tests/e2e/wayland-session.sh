#!/usr/bin/env bash
# wayland-session.sh [--bin DIR] COMMAND [ARGS...]
# Runs COMMAND in a fresh Wayland session and tears it all down afterwards: headless sway (with
# XWayland for X11 clients), inside dbus-run-session, with a private runtime directory and a
# temporary HOME. sway refuses to run as root: as root, the session and COMMAND run as the
# unprivileged user nobody (setpriv), with copies of the tests and programs when it cannot read
# the checkout.
# Exports for COMMAND (tests source lib.sh, which builds on these):
#   WAYLAND_DISPLAY, DISPLAY (XWayland), SWAYSOCK, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
#   XDG_RUNTIME_DIR, E2E_WORK (a scratch directory removed afterwards), COMPOSITOR_PID,
#   TANDREL_BIN (--bin, made absolute), TANDREL_E2E_WAYLAND=1; QT_QPA_PLATFORM is unset, so
#   Tandrel chooses its platform itself.
set -euo pipefail

bin_dir=
while [ $# -gt 0 ]; do
  case $1 in
  --bin) bin_dir=$(cd "$2" && pwd); shift 2 ;;
  --) shift; break ;;
  *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--bin DIR] COMMAND [ARGS...]" >&2; exit 2; }

if [ -z "${TANDREL_E2E_IN_SESSION:-}" ]; then
  export TANDREL_E2E_IN_SESSION=1
  here=$(cd "$(dirname "$0")" && pwd)
  if [ "$(id -u)" -ne 0 ]; then
    exec dbus-run-session -- "$here/wayland-session.sh" ${bin_dir:+--bin "$bin_dir"} "$@"
  fi
  # XWayland's sockets live here; an unprivileged server cannot make the directory itself.
  mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
  session_root=$(mktemp -d)
  trap 'rm -rf "$session_root"' EXIT
  chown 65534:65534 "$session_root"
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # A checkout in a private home cannot be read by nobody: then the tests and the programs they
  # run are copied where it can.
  if ! "${as_nobody[@]}" test -r "$here/lib.sh" -a -x "${bin_dir:-/bin}/${bin_dir:+tandrel}"; then
    cp -r "$here" "$session_root/e2e"
    args=()
    for arg in "$@"; do args+=("${arg/#$here\//$session_root/e2e/}"); done
    set -- "${args[@]}"
    here=$session_root/e2e
    if [ -n "$bin_dir" ]; then
      mkdir "$session_root/bin"
      for program in tandrel tandrel-screencapture wayland-clipboard-owner image-info paste-target \
          wayland-probe fake-remote-desktop; do
        [ -e "$bin_dir/$program" ] && cp "$bin_dir/$program" "$session_root/bin/"
      done
      bin_dir=$session_root/bin
    fi
    chown -R 65534:65534 "$session_root"
  fi
  status=0
  TANDREL_E2E_SESSION_ROOT=$session_root "${as_nobody[@]}" \
    dbus-run-session -- "$here/wayland-session.sh" ${bin_dir:+--bin "$bin_dir"} "$@" || status=$?
  exit $status
fi
[ -z "$bin_dir" ] || export TANDREL_BIN=$bin_dir

source "$(dirname "$0")/session-common.sh"
session_begin -p "${TANDREL_E2E_SESSION_ROOT:-${TMPDIR:-/tmp}}"

session_home
unset QT_QPA_PLATFORM WAYLAND_DISPLAY DISPLAY SWAYSOCK
export TANDREL_E2E_WAYLAND=1

# The compositor tells its sockets through a program it starts: they exist once it runs it.
cat > "$session_dir/sway.config" <<CONFIG
output HEADLESS-1 resolution 1920x1080
xwayland enable
# No global shortcuts portal here: the compositor runs the commands, as the README tells users.
bindsym Mod4+Shift+c exec ${TANDREL_BIN:-}/tandrel toggle
bindsym --to-code Mod4+Mod1+Shift+3 exec ${TANDREL_BIN:-}/tandrel capture
exec printf '%s\n%s\n%s\n' "\$WAYLAND_DISPLAY" "\$DISPLAY" "\$SWAYSOCK" > "$session_dir/sockets.tmp" && mv "$session_dir/sockets.tmp" "$session_dir/sockets"
CONFIG
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway ${TANDREL_E2E_SWAY_DEBUG:+-d} -c "$session_dir/sway.config" > "$session_dir/sway.log" 2>&1 &
COMPOSITOR_PID=$!
session_pids+=("$COMPOSITOR_PID")
await 30 test -s "$session_dir/sockets" \
  || { echo "session: sway did not start" >&2; cat "$session_dir/sway.log" >&2; exit 1; }
{ read -r WAYLAND_DISPLAY; read -r DISPLAY; read -r SWAYSOCK; } < "$session_dir/sockets"
export WAYLAND_DISPLAY DISPLAY SWAYSOCK COMPOSITOR_PID
[ -n "$DISPLAY" ] || unset DISPLAY

"$@"
