#!/usr/bin/env bash
# With WINEPREFIX unset, build/pache looks for the product among the
# prefixes of ~/.wine, Lutris, Steam, Bottles and PlayOnLinux, reading only:
# one that holds it is used and named on standard error; two are refused
# and both named; suk plan shows the same choice. Last, the same search
# finds a prefix made by wineboot.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
build="$(cd "$1" && pwd)"
pache="$build/pache"
suk="$build/suk"
work="$(mktemp -d)"
real=""
cleanup() {
  if [ -n "$real" ]; then WINEPREFIX="$real" wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../lib/sample_prefix.bash"
source "$(dirname "$0")/../lib/real_wine.bash"

mkdir -p "$work/run"
export XDG_RUNTIME_DIR="$work/run" PACHE_UI=headless PACHE_MENU=start HOME="$work/home"
unset PACHE_ACP WINEPREFIX
patch="$work/patch"
sample_patch "$patch"
tree() { (cd "$1" && find . -type f -exec sha1sum {} + | sort) }
run_pache() { (cd "$patch" && timeout 30 "$pache" >"$work/out" 2>"$work/err" </dev/null) || fail "exit code $?"; }
plan_prefix() { (cd "$patch" && "$suk" plan >"$work/plan" 2>&1) || true; sed -n 1p "$work/plan"; }

# One Lutris prefix holds the product; another holds a product of another
# title, a third is no prefix at all.
lutris="$HOME/Games/sample"
sample_prefix "$lutris"
sample_prefix "$HOME/Games/other"
printf 'Other Story\r\n1.02\r\n' >"$HOME/Games/other/drive_c/Games/Sample/version.txt"
mkdir -p "$HOME/Games/notaprefix"
found="$lutris (WINEPREFIX unset: the only prefix that holds the product, found in Lutris's ~/Games)"
[ "$(plan_prefix)" = "prefix: $found" ] || fail "plan: $(cat "$work/plan")"
other="$(tree "$HOME/Games/other")"
run_pache
[ "$(sed -n 1p "$work/err")" = "pache: using the prefix $found" ] || fail "choice: $(cat "$work/err")"
grep -q '^\[お待たせ致しました！\]' "$work/out" || fail "not patched: $(cat "$work/out")"
[ "$(cat "$lutris/drive_c/Games/Sample/story.exe")" = "new program" ] || fail "story.exe not copied"
[ "$(tree "$HOME/Games/other")" = "$other" ] || fail "the other prefix changed"

# A second Lutris prefix holds the product too: never a guess.
second="$HOME/Games/sample2"
sample_prefix "$second"
printf 'Sample Story\r\n1.02\r\n' >"$lutris/drive_c/Games/Sample/version.txt"
before="$(tree "$HOME")"
run_pache
grep -q '^\[お願い\]' "$work/out" || fail "two prefixes: $(cat "$work/out")"
grep -qxF "pache: refused: the product's install directory cannot be read from the registry; prefix none (WINEPREFIX unset: 2 prefixes hold the product); they are $lutris, $second; say which, as in: WINEPREFIX='$lutris' pache" \
  "$work/err" || fail "two prefixes' cause: $(cat "$work/err")"
[ "$(tree "$HOME")" = "$before" ] || fail "files changed although no prefix was chosen"
[ "$(plan_prefix)" = "prefix: none (WINEPREFIX unset: 2 prefixes hold the product)" ] ||
  fail "plan of two: $(cat "$work/plan")"
grep -qxF "prefix: holds the product: $second" "$work/plan" || fail "plan lists: $(cat "$work/plan")"

# WINEPREFIX set is used as it is, with no search.
(cd "$patch" && WINEPREFIX="$second" "$suk" plan >"$work/plan" 2>&1) || true
[ "$(sed -n 1p "$work/plan")" = "prefix: $second (WINEPREFIX)" ] || fail "plan with WINEPREFIX: $(cat "$work/plan")"

# Each other kind of place, alone in a home of its own.
place_case() {  # place_case HOME PREFIX PLACE
  rm -rf "$HOME"
  export HOME="$1"
  sample_prefix "$2"
  [ "$(plan_prefix)" = "prefix: $2 (WINEPREFIX unset: the only prefix that holds the product, found in $3)" ] ||
    fail "$3: $(cat "$work/plan")"
}
place_case "$work/h1" "$work/h1/.wine" "~/.wine"
place_case "$work/h2" "$work/h2/.local/share/bottles/bottles/sample" "Bottles"
place_case "$work/h5" "$work/h5/.PlayOnLinux/wineprefix/sample" "PlayOnLinux"
# Steam: its own library and every library that libraryfolders.vdf lists.
mkdir -p "$work/h3/.local/share/Steam/steamapps" "$work/library"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n}\n' \
  "$work/h3/.local/share/Steam" "$work/library" >"$work/h3/.local/share/Steam/steamapps/libraryfolders.vdf"
export HOME="$work/h3"
sample_prefix "$work/library/steamapps/compatdata/4242/pfx"
[ "$(plan_prefix)" = "prefix: $work/library/steamapps/compatdata/4242/pfx (WINEPREFIX unset: the only prefix that holds the product, found in Steam's compatdata)" ] ||
  fail "Steam: $(cat "$work/plan")"

# A relative path in libraryfolders.vdf names no library that can be known:
# it is named as not searched, never taken from the patch folder.
vdf="$work/h6/.local/share/Steam/steamapps/libraryfolders.vdf"
mkdir -p "$(dirname "$vdf")"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"steamlib"\n\t}\n}\n' >"$vdf"
export HOME="$work/h6"
sample_prefix "$patch/steamlib/steamapps/compatdata/1/pfx"
run_pache
grep -q '^\[お願い\]' "$work/out" || fail "relative library: $(cat "$work/out")"
grep -qF "; no other prefix holds the product either (searched: $HOME/.wine, $HOME/Games/*, $vdf, $vdf lists \"steamlib\", which is no full path: not searched, " \
  "$work/err" || fail "relative library's cause: $(cat "$work/err")"
rm -rf "$patch/steamlib"

# Files that are not files where the search reads: it ends, and says so.
rm "$vdf"
mkfifo "$vdf"
mkdir -p "$HOME/.wine"
printf 'no hive\n' >"$HOME/.wine/system.reg"
mkfifo "$HOME/.wine/user.reg"
run_pache
grep -q '^\[お願い\]' "$work/out" || fail "pipes: $(cat "$work/out")"
grep -qF "$vdf (not read: it is not a regular file (but a pipe, a device or a socket))" "$work/err" ||
  fail "pipe as libraryfolders.vdf: $(cat "$work/err")"
rm "$vdf"
ln -s /dev/zero "$vdf"
run_pache
grep -qF "$vdf (not read: it is not a regular file" "$work/err" || fail "/dev/zero as libraryfolders.vdf: $(cat "$work/err")"

# A prefix made by wineboot, its value written by Wine's own reg in the
# 32-bit view, found in a Lutris folder and patched.
export HOME="$work/h4"
real="$HOME/Games/real"
mkdir -p "$HOME/Games"
real_wine_prefix "$real"
mkdir -p "$real/drive_c/Games/Sample"
printf 'Sample Story\r\n1.02\r\n' >"$real/drive_c/Games/Sample/version.txt"
WINEPREFIX="$real" wine_run "$work/reg.log" wine reg add 'HKLM\Software\Sample\Game' /v InstallDir \
  /t REG_SZ /d 'C:\Games\Sample\' /reg:32 /f || fail "wine reg add: $(cat "$work/reg.log")"
WINEPREFIX="$real" wine_stop
run_pache
[ "$(sed -n 1p "$work/err")" = "pache: using the prefix $real (WINEPREFIX unset: the only prefix that holds the product, found in Lutris's ~/Games)" ] ||
  fail "real prefix: $(cat "$work/err")"
[ "$(cat "$real/drive_c/Games/Sample/story.exe")" = "new program" ] || fail "real prefix not patched: $(cat "$work/out" "$work/err")"
echo "ok"
