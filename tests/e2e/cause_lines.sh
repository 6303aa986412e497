#!/usr/bin/env bash
# build/pache tells the cause of each refusal and failure in one English
# line on standard error, besides the box that stays as it is: the prefix
# and how it was chosen, the key, the value, the file's host path, and what
# was wrong. A run ends with its summary line.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
build="$(cd "$1" && pwd)"
pache="$build/pache"
suk="$build/suk"
work="$(mktemp -d)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../lib/sample_prefix.bash"

mkdir -p "$work/run" "$work/home"
export XDG_RUNTIME_DIR="$work/run" PACHE_UI=headless PACHE_MENU=start HOME="$work/home"
unset PACHE_ACP WINEPREFIX

# check NAME PREFIX PATCH BOX CAUSE: pache run in PATCH on PREFIX ("" leaves
# WINEPREFIX unset) shows the box BOX (its first line) and prints CAUSE as a
# whole line on standard error.
check() {
  local name="$1" prefix="$2" patch="$3" box="$4" cause="$5"
  (cd "$patch" && if [ -n "$prefix" ]; then export WINEPREFIX="$prefix"; fi &&
    timeout 20 "$pache" >"$work/out" 2>"$work/err" </dev/null) || fail "$name: exit code $?"
  grep -qxF -- "$box" "$work/out" || fail "$name: box: $(cat "$work/out")"
  grep -qxF -- "$cause" "$work/err" || fail "$name: cause: $(cat "$work/err")"
}
not_installed='[お願い] インストールされていないか、レジストリに登録されておりません'
reg_head="pache: refused: the product's install directory cannot be read from the registry"
key='key HKEY_LOCAL_MACHINE\SOFTWARE\Sample\Game, value "InstallDir"'

prefix="$work/prefix"
sample_prefix "$prefix"
game="$prefix/drive_c/Games/Sample"
patch="$prefix/drive_c/Patch"
sample_patch "$patch"

# The definition saved with LF line ends: the cause is the definition, not
# the installation.
mkdir -p "$work/lf"
printf 'TITOL=Sample Story\nVERSION=1.03\nVERSION_TXT=version.txt\nDIR_REG=2SOFTWARE\\Sample\\Game-InstallDir\n' |
  "$suk" encode - "$work/lf/PACH.suk"
check "LF line ends" "$prefix" "$work/lf" "$not_installed" \
  "$reg_head; prefix $prefix (WINEPREFIX); PACH.suk has LF line ends, so DIR_REG= runs to the end of the file (store it with CR LF: suk build)"

# A WINEPREFIX that points nowhere.
check "no prefix" "$work/nowhere" "$patch" "$not_installed" \
  "$reg_head; prefix $work/nowhere (WINEPREFIX); $key: the prefix folder does not exist"

# Unset, with no ~/.wine and no other prefix: every place searched is named.
check "nothing found" "" "$patch" "$not_installed" \
  "$reg_head; prefix $HOME/.wine (WINEPREFIX unset: no prefix holds the product); $key: the prefix folder does not exist; no other prefix holds the product either (searched: $HOME/.wine, $HOME/Games/*, $HOME/.local/share/bottles/bottles/*, $HOME/.var/app/com.usebottles.bottles/data/bottles/bottles/*, $HOME/.PlayOnLinux/wineprefix/*)"

# A key and a value that the registry does not hold.
sample_patch "$work/otherkey" 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\Sample\Other-InstallDir'
check "no key" "$prefix" "$work/otherkey" "$not_installed" \
  "$reg_head; prefix $prefix (WINEPREFIX); key HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample\\Other, value \"InstallDir\": key not found: Software\\Sample in system.reg has no subkey Other"
sample_patch "$work/othervalue" 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\Sample\Game-Path'
check "no value" "$prefix" "$work/othervalue" "$not_installed" \
  "$reg_head; prefix $prefix (WINEPREFIX); key HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample\\Game, value \"Path\": value not found in Software\\Sample\\Game of system.reg"

# A 64-bit prefix: the key is looked for in the 32-bit view, which lacks it.
prefix64="$work/prefix64"
sample_prefix "$prefix64"
sed -i 's/^#arch=win32$/#arch=win64/' "$prefix64/system.reg"
printf '\n[Software\\\\Wow6432Node\\\\Other] 1714564800\n#time=1da9bbf17cd3687\n' >>"$prefix64/system.reg"
check "32-bit view" "$prefix64" "$patch" "$not_installed" \
  "$reg_head; prefix $prefix64 (WINEPREFIX); key HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample\\Game (the 32-bit view of a 64-bit prefix), value \"InstallDir\": key not found: Software\\Wow6432Node in system.reg has no subkey Sample"

# A read-only system.reg: the key is opened with full access.
chmod a-w "$prefix/system.reg"
check "read-only hive" "$prefix" "$patch" "$not_installed" \
  "$reg_head; prefix $prefix (WINEPREFIX); $key: system.reg is read-only, and the tool opens the key with full access"
chmod u+w "$prefix/system.reg"

# The version file: missing, another title, a higher version.
mv "$game/version.txt" "$work/version.txt"
check "no version file" "$prefix" "$patch" '[！警告！] C:\Games\Sample\version.txtが見つかりません！' \
  "pache: refused: the version file C:\\Games\\Sample\\version.txt ($game/version.txt) cannot be opened: no such file; prefix $prefix (WINEPREFIX)"
printf 'Other Story\r\n1.02\r\n' >"$game/version.txt"
check "other title" "$prefix" "$patch" '[！警告！] レジストリ情報に誤りがあります！' \
  "pache: refused: line 1 of the version file C:\\Games\\Sample\\version.txt ($game/version.txt) is \"Other Story\", which does not begin with this patch's title \"Sample Story\" (TITOL=)"
printf 'Sample Story\r\n1.05\r\n' >"$game/version.txt"
check "higher version" "$prefix" "$patch" '[有難う御座います！] 高バージョンに更新なされております。' \
  "pache: refused: the installed version \"1.05\" (number 5, line 2 of C:\\Games\\Sample\\version.txt ($game/version.txt)) is higher than this patch's \"1.03\" (number 3)"
mv "$work/version.txt" "$game/version.txt"

# A failed copy names both files and why, and the summary counts it.
sample_patch "$work/copies" 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\Sample\Game-InstallDir' '<COPY>' 'story.exe=story.exe' 'story.exe=version.txt' \
  'missing.dat=missing.dat' '<COPY>' '<REG>' '2SOFTWARE\Sample\Game-Version=1.03' \
  '2SOFTWARE\Sample\Game-Absent=1' '<REG>'
chmod a-w "$game/version.txt"
check "read-only target" "$prefix" "$work/copies" '[お待たせ致しました！] Sample Story ～Ver 1.03～ への更新を終了しました。' \
  "pache: copy failed: Z:${work//\//\\}\\copies\\story.exe ($work/copies/story.exe) to C:\\Games\\Sample\\version.txt ($game/version.txt): the target is read-only"
grep -qxF "pache: copy failed: Z:${work//\//\\}\\copies\\missing.dat ($work/copies/missing.dat) to C:\\Games\\Sample\\missing.dat ($game/missing.dat): the source is missing" \
  "$work/err" || fail "missing source: $(cat "$work/err")"
grep -qxF "pache: finished: 1 file copied, 2 copies failed, 1 value rewritten, 1 registry line skipped; install log C:\\Games\\Sample\\an\\CP_Data.suk ($game/an/CP_Data.suk) updated" \
  "$work/err" || fail "summary: $(cat "$work/err")"
[ "$(grep -c '^pache: ' "$work/err")" = 3 ] || fail "more lines than expected: $(cat "$work/err")"
echo "ok"
