# Sourced by session.sh and wayland-session.sh: what every test session needs whatever its display
# server. session_begin makes the session's scratch folder ($session_dir) and arms the teardown;
# programs appended to session_pids are stopped in reverse order (clients first, the display
# server last) when the session script exits.

session_begin() {
  session_dir=$(mktemp -d "$@")
  session_pids=()
  trap session_end EXIT
}

session_end() {
  local i
  for (( i = ${#session_pids[@]} - 1; i >= 0; i-- )); do kill "${session_pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$session_dir"
}

# Polls COMMAND every 20 ms for at most SECONDS; the session's own start-up steps use it.
await() {
  local seconds=$1; shift
  local deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
  until "$@" > /dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

# A private HOME, configuration, data and runtime folder, and E2E_WORK, inside the session folder.
session_home() {
  export HOME="$session_dir/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_RUNTIME_DIR="$session_dir/runtime"
  export E2E_WORK="$session_dir/work"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$E2E_WORK"
  chmod 700 "$XDG_RUNTIME_DIR"
}
