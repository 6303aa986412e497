#!/usr/bin/env bash
# cmake --install puts pache and suk into PREFIX/bin and their manual pages
# into PREFIX/share/man/man1; both pages render without a single warning,
# through groff and through man itself.
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
for program in pache suk; do
  [ -x "$work/usr/bin/$program" ] || fail "no $program in bin"
done
"$work/usr/bin/suk" help format >"$work/format.md" || fail "installed suk: help format"
grep -qx '# The patch definition format' "$work/format.md" || fail "installed suk"

for page in pache suk; do
  file="$work/usr/share/man/man1/$page.1"
  [ -f "$file" ] || fail "no $page.1"
  groff -man -ww -z -Tutf8 "$file" 2>"$work/groff.err" || fail "groff failed on $page.1"
  [ ! -s "$work/groff.err" ] || fail "groff warns on $page.1: $(cat "$work/groff.err")"
  MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/man.err" ||
    fail "man failed on $page.1: $(cat "$work/man.err")"
  [ ! -s "$work/man.err" ] || fail "man warns on $page.1: $(cat "$work/man.err")"
  for heading in NAME SYNOPSIS ENVIRONMENT FILES 'EXIT STATUS' EXAMPLES; do
    grep -qx "$heading" "$work/$page.txt" || fail "$page(1) lacks $heading"
  done
done
echo ok
