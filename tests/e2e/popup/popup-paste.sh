#!/usr/bin/env bash
# The popup from end to end: the hot key opens it, a query filters, Return puts the chosen entry
# on the X clipboard; the paster's own write is not recorded, and the entry is touched; a copy
# made in the search field is recorded.
source "$(dirname "$0")/../lib.sh"

seed_history "alpha one" "beta two" "gamma three"
start_tandrel
sync_copy
count=$(history '.items | length')
[ "$count" -eq 4 ] || fail "seeded history not loaded"

open_popup
xdotool type --delay 20 beta
xdotool key Return
wait_for "the popup did not close after Return" popup_hidden
wait_for "the chosen entry is not on the clipboard" clipboard_is "beta two"
wait_history '.items[0].text == "beta two"' "the chosen entry did not move to the top"
[ "$(history '.items[0].lastUsedAt')" != 2024-01-01T00:59:58Z ] || fail "lastUsedAt of the chosen entry not touched"

# Everything the watcher saw before this copy has been considered: the paste added nothing.
sync_copy
[ "$(history '.items | length')" -eq $((count + 1)) ] || fail "the paster's write changed the entry count"
[ "$(history '[.items[] | select(.text == "beta two")] | length')" -eq 1 ] || fail "chosen entry duplicated"

# A copy made in the popup's own search field is a copy like any other.
open_popup
xdotool type --delay 20 "typed query"
xdotool key ctrl+a ctrl+c
wait_history 'any(.items[]; .text == "typed query")' "a copy in the search field was not recorded"
pass
