#!/usr/bin/env bash
# The layout's include rules, followed through every project header a file
# reaches, not only the ones it names:
# - a backend (platform/linux outside its launcher, platform/win32 outside
#   its entry point) never reaches app/, check/ or apply/;
# - the core (app/, data/, check/, apply/) never reaches a backend or the
#   tests.
# Usage: includes.sh SOURCE-DIR
set -euo pipefail
cd "$1"

declare -A reached
# Adds every project file that $1 includes, and so on, to `reached`.
follow() {
  local included
  while IFS= read -r included; do
    [ -f "$included" ] || continue
    [ -n "${reached[$included]:-}" ] && continue
    reached[$included]=1
    follow "$included"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1")
}

failures=0
# check FILE FORBIDDEN-PATTERN: fails when FILE reaches a path matching it.
check() {
  local file="$1" forbidden="$2" path
  reached=()
  follow "$file"
  for path in "${!reached[@]}"; do
    if [[ "$path" =~ $forbidden ]]; then
      echo "$file reaches $path" >&2
      failures=$((failures + 1))
    fi
  done
}

while IFS= read -r file; do
  check "$file" '^(app|check|apply)/'
done < <(find platform/linux platform/win32 \( -name '*.cpp' -o -name '*.h' \) \
  ! -path 'platform/linux/launcher/*' ! -path 'platform/win32/main.cpp' | sort)
while IFS= read -r file; do
  check "$file" '^(platform/(linux|win32)/|tests/)'
done < <(find app data check apply \( -name '*.cpp' -o -name '*.h' \) | sort)

if ((failures)); then
  echo "FAILED: $failures include(s) across the layout's lines" >&2
  exit 1
fi
echo "includes: every backend file stays clear of the core, the core of every backend"
