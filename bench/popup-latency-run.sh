#!/usr/bin/env bash
# Run by popup-latency.sh inside a session (X11 or Wayland): writes "key value" lines to
# $BENCH_OUT. The keys come from lib.sh's press (xdotool on X11, one virtual keyboard of the tests
# on Wayland, where the compositor's binding runs `tandrel toggle`).
source "$(dirname "$0")/../tests/e2e/lib.sh"
runs=${BENCH_RUNS:-20}
entries=5000
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
us_to_ms() { awk '{ printf "%.1f\n", $1 / 1000 }'; }
# spin WHAT COMMAND...: polls COMMAND without sleeping (the poll is the timer's resolution); fails
# with WHAT after 10 s.
spin() {
  local what=$1; shift
  local deadline=$(( $(date +%s) + 10 ))
  until "$@"; do [ "$(date +%s)" -lt "$deadline" ] || fail "$what"; done
}

mkdir -p "$XDG_CONFIG_HOME/Tandrel"
printf '[General]\nmaxItems=%d\n' "$entries" > "$XDG_CONFIG_HOME/Tandrel/Tandrel.conf"
seed_history --filler "$entries"

# The window the pastes go to; every paste appends the chosen entry to its line edit.
if [ -n "${TANDREL_E2E_WAYLAND:-}" ]; then
  QT_QPA_PLATFORM=wayland "$bin/paste-target" "$work/pasted" paste-target > "$work/target.log" 2>&1 &
  pids+=($!)
  wait_for "the paste target did not get the focus" focused_app_is paste-target
  # One poll, one process: the popup's node is in the tree exactly while it is mapped.
  shown_now() { [[ $(swaymsg -t get_tree -r) == *'"app_id": "tandrel"'* ]]; }
  popup_focused() { focused_app_is tandrel; }
  start_tandrel
  sync_copy
else
  start_tandrel
  sync_copy
  start_paste_target
  open_popup
  popup=$(for w in $(xdotool search --onlyvisible --pid "$TANDREL_PID" --name '^Tandrel$'); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q UTILITY && echo "$w"; done | head -n1)
  press Escape
  wait_for "Escape did not close the popup" popup_hidden
  shown_now() { [[ $(xwininfo -id "$popup" 2>/dev/null) == *IsViewable* ]]; }
  popup_focused() { true; }
fi
# has_chars N: the target's text has at least N characters (read without starting a process).
has_chars() {
  local text=
  [ -f "$work/pasted" ] && read -r -N 1000000 text < "$work/pasted" || true
  [ "${#text}" -ge "$1" ]
}

# Return pastes the newest entry, which stays the newest.
chosen=$(history '.items[0].text')
measure=() shown=() pasted=()
for i in $(seq "$runs"); do
  # The cost of the measurement itself: a key nothing is bound to, and one poll.
  start=$(now_us); press super+F12; shown_now || true; measure+=($(( $(now_us) - start )))
  sleep 0.4 # idle again, and past the popup's guard against reopening right after a close

  start=$(now_us)
  press super+shift+c
  spin "the popup key showed no popup" shown_now
  shown+=($(( $(now_us) - start )))
  wait_for "the popup did not get the keyboard" popup_focused

  want=$(( i * ${#chosen} ))
  start=$(now_us)
  press Return
  spin "Return did not paste into the target" has_chars "$want"
  pasted+=($(( $(now_us) - start )))
  wait_for "the popup did not close" popup_hidden
  sleep 0.4
done
[ "$(cat "$work/pasted")" = "$(printf "$chosen%.0s" $(seq "$runs"))" ] \
  || fail "the target holds something else than $runs pastes of the entry"

{
  echo "shown_ms $(printf '%s\n' "${shown[@]}" | median | us_to_ms)"
  echo "pasted_ms $(printf '%s\n' "${pasted[@]}" | median | us_to_ms)"
  echo "measure_ms $(printf '%s\n' "${measure[@]}" | median | us_to_ms)"
} > "$BENCH_OUT"
