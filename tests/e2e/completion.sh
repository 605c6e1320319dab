#!/usr/bin/env bash
# completion.sh FILE: the bash completion offers the commands and each command's options.
set -euo pipefail
source "$1"
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  _tandrel
  echo "${COMPREPLY[*]}"
}
check() {
  local expected=$1; shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$expected" ] || { echo "FAIL: tandrel $* completed to '$got', not '$expected'" >&2; exit 1; }
}
check "clear-unpinned" tandrel cl
check "copy" tandrel co
check "--help" tandrel --h
check "--json" tandrel list --
check "--paste" tandrel copy 3 --
check "" tandrel pin ""
echo "PASS: completion"
