#!/usr/bin/env bash
# Every copy of a burst is recorded, each in its own history entry. Each wl-copy serves
# one request and leaves, so the next copy follows as soon as Tandrel's reader has the data, far
# faster than the app records and saves; a copy replaced before any reader could run cannot be
# read by anybody, which on a loaded machine makes unpaced bursts a measure of the scheduler
# (bench/clipboard-latency.sh).
source "$(dirname "$0")/../lib.sh"

start_tandrel
sync_copy
for i in $(seq 1 100); do
  printf 'burst %d' "$i" | timeout 10 wl-copy --foreground --paste-once \
    || fail "copy $i of the burst was never read"
done
wait_history '[.items[] | select(.text | startswith("burst "))] | length == 100' "all 100 copies of the burst recorded"
wait_history '[.items[].text | select(startswith("burst "))] | sort == ([range(1; 101) | "burst \(.)"] | sort)' \
  "each copy of the burst recorded once"
pass
