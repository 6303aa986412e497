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
key='key HKEY_LOCAL_MACHINE\SOFTWARE\Sample\Game'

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
  "$reg_head; prefix $prefix (WINEPREFIX); key HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample\\Other: key not found: Software\\Sample in system.reg has no subkey Other"
sample_patch "$work/othervalue" 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\Sample\Game-Path'
check "no value" "$prefix" "$work/othervalue" "$not_installed" \
  "$reg_head; prefix $prefix (WINEPREFIX); key HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample\\Game, value \"Path\": value not found in Software\\Sample\\Game of system.reg"

# A subkey that begins with a backslash: only HKEY_CLASSES_ROOT takes one.
sample_patch "$work/backslash" 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2\SOFTWARE\Sample\Game-InstallDir'
check "leading backslash" "$prefix" "$work/backslash" "$not_installed" \
  "$reg_head; prefix $prefix (WINEPREFIX); key HKEY_LOCAL_MACHINE\\\\SOFTWARE\\Sample\\Game: the subkey begins with a backslash, which only a subkey of HKEY_CLASSES_ROOT may"

# A 64-bit prefix: the key is looked for in the 32-bit view, which lacks it.
prefix64="$work/prefix64"
sample_prefix "$prefix64"
sed -i 's/^#arch=win32$/#arch=win64/' "$prefix64/system.reg"
printf '\n[Software\\\\Wow6432Node\\\\Other] 1714564800\n#time=1da9bbf17cd3687\n' >>"$prefix64/system.reg"
check "32-bit view" "$prefix64" "$patch" "$not_installed" \
  "$reg_head; prefix $prefix64 (WINEPREFIX); key HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample\\Game (the 32-bit view of a 64-bit prefix): key not found: Software\\Wow6432Node in system.reg has no subkey Sample"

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
  "pache: refused: the installed version \"1.05\" (line 2 of C:\\Games\\Sample\\version.txt ($game/version.txt)) is higher than this patch's \"1.03\", as their numbers from the fourth character on compare"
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
chmod u+w "$game/version.txt"

# A target outside the install directory, and one that another program
# holds open without sharing it.
sample_patch "$work/refused" 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\Sample\Game-InstallDir' '<COPY>' 'story.exe=..\Outside\story.exe' \
  'story.exe=story.exe' '<COPY>'
(exec 9<"$game/story.exe" && flock -x 9 && exec sleep 30) &
holder=$!
for _ in $(seq 50); do flock -n -s "$game/story.exe" true || break; sleep 0.1; done
printf 'Sample Story\r\n1.02\r\n' >"$game/version.txt"
(cd "$work/refused" && WINEPREFIX="$prefix" timeout 20 "$pache" >"$work/out" 2>"$work/err" </dev/null) ||
  fail "refused copies: exit code $?"
kill "$holder"
wait "$holder" 2>/dev/null || true
grep -qxF "pache: copy failed: Z:${work//\//\\}\\refused\\story.exe ($work/refused/story.exe) to C:\\Games\\Sample\\..\\Outside\\story.exe: the target lies outside the install directory, and a patch changes nothing there" \
  "$work/err" || fail "outside target: $(cat "$work/err")"
grep -qxF "pache: copy failed: Z:${work//\//\\}\\refused\\story.exe ($work/refused/story.exe) to C:\\Games\\Sample\\story.exe ($game/story.exe): the target is open in another program" \
  "$work/err" || fail "share-locked target: $(cat "$work/err")"
[ ! -e "$prefix/drive_c/Games/Outside" ] || fail "a file was written outside"

if [ "$(id -u)" = 0 ]; then
  # A prefix folder its owner may not write: system.reg itself may be
  # written, but no new one can be put beside it. Run as the prefix's owner
  # (root writes any folder).
  chmod 755 "$work"
  chmod -R a+rX "$work/copies"
  chown -R 65534:65534 "$prefix"
  chmod a-w "$prefix"
  (cd "$work/copies" && WINEPREFIX="$prefix" timeout 20 setpriv --reuid=65534 --regid=65534 \
    --clear-groups env -u XDG_RUNTIME_DIR "$pache" >"$work/out" 2>"$work/err" </dev/null) ||
    fail "read-only prefix folder: exit code $?"
  chmod u+w "$prefix"
  chown -R "$(id -u):$(id -g)" "$prefix"
  grep -qxF -- "$not_installed" "$work/out" || fail "read-only prefix folder: box: $(cat "$work/out")"
  grep -qxF "$reg_head; prefix $prefix (WINEPREFIX); $key: the folder $prefix cannot be written, so the hive file in it cannot be replaced, and the tool opens the key with full access" \
    "$work/err" || fail "read-only prefix folder: cause: $(cat "$work/err")"

  # The disk fills up while system.reg is written: the value is not
  # rewritten, which is a failure of its own and no skipped line. The hive
  # is a link to a file on a small file system that is full.
  mkdir "$work/full"
  mount -t tmpfs -o size=64k none "$work/full"
  sed 's/^"Version"=.*/"Version"="1.02"/' "$prefix/system.reg" >"$work/full/system.reg"
  rm "$prefix/system.reg"
  ln -s "$work/full/system.reg" "$prefix/system.reg"
  dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null || true
  before="$(cat "$work/full/system.reg")"
  (cd "$work/copies" && WINEPREFIX="$prefix" timeout 20 "$pache" >"$work/out" 2>"$work/err" </dev/null) ||
    fail "full disk: exit code $?"
  [ "$(cat "$work/full/system.reg")" = "$before" ] || fail "full disk: the hive changed"
  grep -qF "pache: registry value not written: \"2SOFTWARE\\Sample\\Game-Version\" = \"1.03\": the disk is full (No space left on device); prefix $prefix (WINEPREFIX)" \
    "$work/err" || fail "full disk: cause: $(cat "$work/err")"
  grep -qF "1 value rewritten" "$work/err" && fail "full disk: counted as rewritten: $(cat "$work/err")"
  grep -qF ", 1 value not written, 1 registry line skipped;" "$work/err" ||
    fail "full disk: summary: $(cat "$work/err")"
  rm -f "$prefix/system.reg"
  mv "$work/full/system.reg" "$prefix/system.reg"
  umount "$work/full"
fi
echo "ok"
