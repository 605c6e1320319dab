#!/usr/bin/env bash
# Run by tests/e2e/session.sh inside a fresh session: measures $PEER_APP's copy→history latency
# and bursts, writes "key value" lines to $PEER_OUT. See compare-x11-peers.sh.
source "$(dirname "$0")/../../tests/e2e/lib.sh"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

case $PEER_APP in
tandrel)
  launch() { start_tandrel; }
  # The newest entry is the file's first; reading its head keeps the poll itself cheap.
  recorded() {
    local head=
    [ -f "$HISTORY" ] && read -r -N 1024 head < "$HISTORY" || true
    [[ $head == *"\"text\":\"$1\""* ]]
  }
  markers() { jq -r '.items[].text' "$HISTORY"; }
  ;;
clipit)
  launch() {
    mkdir -p "$XDG_CONFIG_HOME/clipit"
    printf '[rc]\nsave_history=true\nhistory_limit=1000\nuse_copy=true\nuse_primary=false\n' \
      > "$XDG_CONFIG_HOME/clipit/clipitrc"
    clipit.real > /dev/null 2>&1 & pids+=($!)
  }
  recorded() { grep -qaF "$1" "$XDG_DATA_HOME/clipit/history" 2> /dev/null; }
  markers() { cat "$XDG_DATA_HOME/clipit/history"; }
  ;;
diodon)
  launch() {
    # The session bus started before this HOME existed; Zeitgeist is started by it.
    dbus-update-activation-environment HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR DISPLAY
    mkdir -p "$XDG_DATA_HOME/zeitgeist"
    diodon > /dev/null 2>&1 & pids+=($!)
  }
  recorded() { grep -qaF "$1" "$XDG_DATA_HOME"/zeitgeist/activity.sqlite* 2> /dev/null; }
  markers() { cat "$XDG_DATA_HOME"/zeitgeist/activity.sqlite*; }
  ;;
esac

launch
# Ready once a copy is recorded; the peers want a moment before their first copy.
sleep 3
ready=
for i in $(seq 10); do
  copy_text "probe-$i"
  for _ in $(seq 100); do recorded "probe-$i" && { ready=1; break 2; }; sleep 0.02; done
done
[ -n "$ready" ] || { echo "$PEER_APP never recorded a copy" >&2; exit 1; }

latencies=()
for i in $(seq 40); do
  start=$(date +%s%N)
  copy_text "latency-$i"
  until recorded "latency-$i"; do :; done
  latencies+=($(( ($(date +%s%N) - start) / 1000000 )))
  sleep 0.1
done
echo "latency_ms $(printf '%s\n' "${latencies[@]}" | median)" > "$PEER_OUT"

count() { markers | grep -aoE "$1-[0-9]+" | sort -u | wc -l; }
for i in $(seq 100); do copy_text "b2b-$i"; done
sleep 3
echo "b2b $(count b2b)" >> "$PEER_OUT"
for i in $(seq 100); do copy_text "spaced-$i"; sleep 0.05; done
sleep 3
echo "spaced $(count spaced)" >> "$PEER_OUT"
