#!/usr/bin/env bash
# Runs a cross-built test program under Wine in a prefix of its own (a copy
# of the build tree's template) and passes its exit code on.
#   run_exe.sh [--as-test-user] BUILD-DIR PROGRAM.exe [ARGUMENT ...]
# --as-test-user: when run as root, Wine runs as the user pache-wine
# (created when missing), since Wine run as root writes read-only files.
set -euo pipefail
as_test_user=""
if [ "${1:-}" = --as-test-user ]; then
  as_test_user=1
  shift
fi
build="$(cd "$1" && pwd)"
program="$2"
shift 2
. "$(dirname "$0")/real_wine.bash"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
as_user=()
cleanup() {
  "${as_user[@]}" bash -c 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null' || true
  wine_remove_server_folder "$WINEPREFIX"
  rm -rf "$work"
}
trap cleanup EXIT
real_wine_prefix "$WINEPREFIX"
cp "$program" "$work/"
program="$work/$(basename "$program")"
if [ -n "$as_test_user" ] && [ "$(id -u)" -eq 0 ]; then
  user=pache-wine
  id "$user" >/dev/null 2>&1 || useradd --system --shell /usr/sbin/nologin "$user"
  mkdir "$work/home"
  # The file names root's private server folder (Debian's Wine): the user
  # gets a folder of its own.
  rm -f "$WINEPREFIX/wineserver"
  chmod 755 "$work"
  chown -R "$user:" "$work"
  as_user=(runuser -u "$user" -- env HOME="$work/home" WINEPREFIX="$WINEPREFIX")
fi
# The output goes to a file: Wine's helpers keep inherited pipes open.
code=0
"${as_user[@]}" env WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 wine "$program" "$@" >"$work/out" 2>&1 \
  </dev/null || code=$?
cat "$work/out"
exit "$code"
