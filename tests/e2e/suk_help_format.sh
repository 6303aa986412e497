#!/usr/bin/env bash
# suk help format prints the format reference of docs/ byte for byte, and
# the help points to it.
set -euo pipefail
reference="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs/patch-format.md"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/suk_common.bash" "$1"
"$suk" help format >printed || fail "exit code $?"
cmp printed "$reference" || fail "suk help format differs from docs/patch-format.md"
"$suk" --help >help.txt
grep -qF "suk help format" help.txt || fail "the help does not name it"
status=0
"$suk" help nothing 2>err || status=$?
[ "$status" = 2 ] && grep -qF "no help on 'nothing'" err || fail "unknown topic: $status $(cat err)"
echo ok
