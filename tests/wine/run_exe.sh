#!/usr/bin/env bash
# Runs a cross-built test program under Wine in a prefix of its own (a copy
# of the build tree's template) and passes its exit code on.
#   run_exe.sh BUILD-DIR PROGRAM.exe [ARGUMENT ...]
set -euo pipefail
build="$(cd "$1" && pwd)"
shift
. "$(dirname "$0")/real_wine.bash"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
cleanup() {
  wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
real_wine_prefix "$WINEPREFIX"
# The output goes to a file: Wine's helpers keep inherited pipes open.
code=0
WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 wine "$@" >"$work/out" 2>&1 </dev/null || code=$?
cat "$work/out"
exit "$code"
