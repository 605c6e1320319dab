#!/usr/bin/env bash
# scripts/run-clang-tidy checks again exactly the files whose preprocessed source (comments
# included) or checks changed, and never remembers a file with findings; clang-tidy is a stand-in.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/core" "$work/build"
cp "$source_dir/scripts/run-clang-tidy" "$work/scripts/"
echo "Checks: '-*,bugprone-*'" > "$work/.clang-tidy"
printf '#pragma once\ninline int one() { return 1; }\n' > "$work/core/a.h"
printf '#include "a.h"\nint a() { return one(); }\n' > "$work/core/a.cpp"
printf 'int b() { return 2; }\n' > "$work/core/b.cpp"
entry() { printf '{"directory": "%s/build", "command": "c++ -std=c++20 -o %s.o -c %s/core/%s.cpp", "file": "%s/core/%s.cpp"}' "$work" "$1" "$work" "$1" "$work" "$1"; }
echo "[$(entry a), $(entry b)]" > "$work/build/compile_commands.json"
# Notes each file it is asked about; a file that says FINDING has one.
cat > "$work/clang-tidy" <<'EOF'
#!/bin/sh
[ "$1" = --version ] && { echo "stand-in 1"; exit 0; }
for file; do :; done
basename "$file" >> "$TIDY_LOG"
grep -q FINDING "$file" && { echo "$file:1:1: error: a finding [bugprone-x]"; exit 1; }
exit 0
EOF
chmod +x "$work/clang-tidy"
export CLANG_TIDY="$work/clang-tidy" TIDY_LOG="$work/log" XDG_CACHE_HOME="$work/cache" JOBS=2
failures=0
# expect WHAT STATUS FILES...: a run exits with STATUS having checked exactly FILES.
expect() {
  local what=$1 status=$2 actual
  shift 2
  : > "$TIDY_LOG"
  actual=0
  "$work/scripts/run-clang-tidy" "$work/build" > /dev/null 2>&1 || actual=$?
  local checked
  checked=$(sort "$TIDY_LOG" | xargs)
  if [ "$actual" != "$status" ] || [ "$checked" != "$*" ]; then
    echo "FAIL $what: exit $actual, checked '$checked'; expected exit $status, checked '$*'"
    failures=$((failures + 1))
  fi
}
expect "first run" 0 a.cpp b.cpp
expect "nothing changed" 0
touch "$work/core/a.cpp" "$work/core/a.h"
expect "times only" 0
printf '#pragma once\ninline int one() { return 2; }\n' > "$work/core/a.h"
expect "header changed" 0 a.cpp
printf 'int b() { return 2; } // NOLINT\n' > "$work/core/b.cpp"
expect "comment changed" 0 b.cpp
echo "Checks: '-*,performance-*'" > "$work/.clang-tidy"
expect "checks changed" 0 a.cpp b.cpp
printf 'int b() { return 3; } // FINDING\n' > "$work/core/b.cpp"
expect "finding" 1 b.cpp
expect "finding not remembered" 1 b.cpp
[ "$failures" = 0 ] && echo "tidy-cache: all cases pass"
exit "$failures"
