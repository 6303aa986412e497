#!/usr/bin/env bash
# The same patch applied by both programs: the Linux pache on one copy of a
# wineboot prefix, pache.exe under real 32-bit Wine on another. The
# scenario has a folder line, copies of which one fails, a replaced file,
# lines that both refuse (DOS device names as targets and folders, a
# stream, a source that is a link out of the patch folder) beside a link
# that stays in it, registry lines with an empty value, with both macros
# and for a value that does not exist, and an install log with old
# entries. Every device of the prefix (its dosdevices entries com1 to com9,
# lpt1 to lpt9, aux, prn, con, nul) leads to a file of the test's own,
# never to a real port, and no run writes there. Both runs must show
# the same boxes (texts byte for byte) and leave the same install folder
# (names, contents, attributes as Wine's attrib shows them), the same
# install log bytes and the same registry values as `wine reg query`
# prints them. Then the refusals (the same version again, no product key,
# no definition), each refused by both with the same box and nothing
# written.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
build="$(cd "$1" && pwd)"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
. "$source_dir/tests/lib/real_wine.bash"
. "$source_dir/tests/lib/pache_exe.bash"
work="$(mktemp -d)"
cleanup() {
  for WINEPREFIX in "$work/linux" "$work/windows"; do
    [ -d "$WINEPREFIX" ] || continue
    (export WINEPREFIX && wine_stop && wine_remove_server_folder "$WINEPREFIX")
  done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

windows_build
export WINEPREFIX="$work/linux"
real_wine_prefix "$WINEPREFIX"
# Wine's mount manager links com1, com2, ... to the machine's serial ports
# at every start, unless the prefix names a port's place itself: each
# port, and each other device name, leads to a file here.
devices="$(cd "$work" && pwd -P)/devices"
mkdir -p "$devices"
for port in COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9 LPT1 LPT2 LPT3 LPT4 LPT5 LPT6 LPT7 LPT8 LPT9; do
  : >"$devices/$port"
  wine_run "$work/reg" wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$devices/$port" /f
done
for name in aux prn con nul; do
  : >"$devices/$name"
  ln -sfn "$devices/$name" "$WINEPREFIX/dosdevices/$name"
done
wine_null_display

install='C:\Program Files\BothStory'
folder="$WINEPREFIX/drive_c/Program Files/BothStory"
patch="$WINEPREFIX/drive_c/Patch"
key='HKLM\SOFTWARE\BothMaker\BothStory'
mkdir -p "$folder/an" "$folder/data" "$patch"
printf 'old program' >"$folder/story.exe"
printf 'scenario' >"$folder/data/scenario.dat"
printf 'Both Story\r\n1.02\r\n' >"$folder/version.txt"
printf '%s\n\n' "$install\\story.exe" "$install\\data\\scenario.dat" '<END>' |
  "$build/suk" encode - "$folder/an/CP_Data.suk"
wine_run "$work/reg" wine reg add "$key" /v InstallDir /d "$install" /reg:32 /f
for value in Version Empty Macros; do
  wine_run "$work/reg" wine reg add "$key" /v "$value" /d "old $value" /reg:32 /f
done
printf 'new program' >"$patch/story.exe"
printf 'voice' >"$patch/voice01.dat"
printf 'secret' >"$work/secret.dat"
ln -s "$work/secret.dat" "$patch/outside.dat"
ln -s voice01.dat "$patch/inner.dat"
printf 'Both Story\r\n1.03\r\n' >"$patch/version.txt"
printf '%s\r\n' 'TITOL=Both Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\BothMaker\BothStory-InstallDir' '<COPY>' 'data\voice' \
  'voice01.dat=data\voice\voice01.dat' 'missing.dat=data\missing.dat' 'story.exe=COM1' \
  'voice01.dat=aux.txt' 'story.exe=data\Lpt2.log' 'voice01.dat=con' 'nul' 'com3.d' \
  'voice01.dat=story.exe:stream' 'outside.dat=outside.dat' 'inner.dat=data\inner.dat' \
  'story.exe=story.exe' 'version.txt=version.txt' '<COPY>' '<REG>' \
  '2SOFTWARE\BothMaker\BothStory-Version=1.03' '2SOFTWARE\BothMaker\BothStory-Empty=' \
  '2SOFTWARE\BothMaker\BothStory-Macros=%Dir\save;%CD;end' \
  '2SOFTWARE\BothMaker\BothStory-Absent=never' '<REG>' >"$work/definition"
"$build/suk" encode "$work/definition" "$patch/PACH.suk"
wine_stop
# Started once more, the mount manager has put the ports where the prefix
# says: no device entry may lead anywhere else.
wine_run "$work/reg" wine reg query 'HKLM\Software\Wine\Ports'
wine_stop
for name in com{1..9} lpt{1..9} aux prn con nul; do
  [ "$(readlink -f "$WINEPREFIX/dosdevices/$name")" = "$devices/${name^^}" ] ||
    [ "$(readlink -f "$WINEPREFIX/dosdevices/$name")" = "$devices/$name" ] ||
    fail "the device entry $name leads to $(readlink "$WINEPREFIX/dosdevices/$name")"
done
cp -a "$work/linux" "$work/windows"

# What a run left: the install folder's names, contents and attributes,
# the install log's bytes, the product key's values.
state() {
  local out="$1"
  (cd "$WINEPREFIX/drive_c/Program Files/BothStory" &&
    find . -printf '%y %p\n' | sort && find . -type f -exec sha1sum {} + | sort) >"$out.files"
  # Only what the tools print on standard output is compared: Wine's own
  # complaints go to the .err files.
  WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 wine cmd /c attrib /s "$install\\*" >"$out.attrib" \
    2>"$out.attrib.err" </dev/null
  WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 wine reg query "$key" /reg:32 >"$out.reg" 2>"$out.reg.err" \
    </dev/null
  wine_stop
  cp "$WINEPREFIX/drive_c/Program Files/BothStory/an/CP_Data.suk" "$out.log"
}
# The Linux program, its menu answered "start"; its boxes on standard output.
run_linux() {
  export WINEPREFIX="$work/linux"
  mkdir -p "$work/run"
  (cd "$WINEPREFIX/drive_c/Patch" && XDG_RUNTIME_DIR="$work/run" PACHE_UI=headless PACHE_MENU=start \
    timeout 60 "$build/pache" >"$work/linux.out" 2>/dev/null) || fail "linux exit code $?"
  grep -v '^\[パッチメニュー\] ' "$work/linux.out" >"$work/linux.boxes" || true
}
# pache.exe, its menu's start button pressed when $1 is "menu"; then each
# box in the rest (captions) read and confirmed, written as the Linux
# program prints boxes.
run_windows() {
  export WINEPREFIX="$work/windows"
  pache_exe_start "$WINEPREFIX/drive_c/Patch"
  if [ "$1" = menu ]; then
    answer_dialog 'パッチメニュー' 1009 "$work/menu" || fail "no patch menu"
  fi
  shift
  : >"$work/windows.boxes"
  for caption in "$@"; do
    answer_dialog "$caption" 1 "$work/box" || fail "no box '$caption'"
    printf '[%s] %s\n' "$caption" "$(cat "$work/box")" >>"$work/windows.boxes"
  done
  pache_exe_wait
  [ "$pache_exe_exit" = 0 ] || fail "windows exit code $pache_exe_exit"
}
same() {
  diff -u "$work/linux.$1" "$work/windows.$1" >&2 || fail "the programs differ in $1"
}

run_linux
run_windows menu '失敗' '失敗' '失敗' '失敗' '失敗' '失敗' '失敗' 'お待たせ致しました！'
same boxes
# pache.exe says why on its debug output (where Wine's trace escapes
# quotes).
for cause in 'a name of the target is a DOS device' 'a name of the target holds' \
  'the source lies outside the patch folder, as written or through a link'; do
  grep -qF "cause: $cause" <<<"$pache_exe_findings" ||
    fail "pache.exe never said: $cause; it said: $pache_exe_findings"
done
export WINEPREFIX="$work/linux"
state "$work/linux"
export WINEPREFIX="$work/windows"
state "$work/windows"
for part in files attrib reg log; do same "$part"; done

# And what they both did is what the scenario asks for.
failed() { printf '%s\n' "[失敗] C:\\Patch\\$1 を" "$install\\$2 にコピー出来ません"; }
{
  failed missing.dat 'data\missing.dat'
  failed story.exe COM1
  failed voice01.dat aux.txt
  failed story.exe 'data\Lpt2.log'
  failed voice01.dat con
  failed voice01.dat story.exe:stream
  failed outside.dat outside.dat
  printf '%s\n' '[お待たせ致しました！] Both Story ～Ver 1.03～ への更新を終了しました。'
} >"$work/boxes.expected"
diff -u "$work/boxes.expected" "$work/linux.boxes" >&2 || fail "boxes"
grep -q 'Version *REG_SZ *1\.03' "$work/linux.reg" || fail "Version: $(cat "$work/linux.reg")"
grep -q 'Macros *REG_SZ *\\save;;end' "$work/linux.reg" || fail "Macros: $(cat "$work/linux.reg")"
# The empty value holds one zero character, as Wine's own tools store an
# empty text (a value of no bytes is what Wine's reg query prints as "????").
grep -A5 'Wow6432Node\\\\BothMaker\\\\BothStory\]' "$work/linux/system.reg" | grep -qx '"Empty"=""' ||
  fail "Empty is not an empty text"
grep -Eq $'^ *Empty +REG_SZ *\r?$' "$work/linux.reg" || fail "Empty: $(cat "$work/linux.reg")"
! grep -q Absent "$work/linux.reg" || fail "a value was created"
grep -q '^f ./data/voice/voice01.dat$' "$work/linux.files" || fail "voice01.dat not copied"
! grep -q missing "$work/linux.files" || fail "a failed copy left a file"
grep -q '^f ./data/inner.dat$' "$work/linux.files" || fail "a link in the patch folder not followed"
! grep -Eiq '/(com1|aux|lpt2|con|nul|com3|outside)|stream' "$work/linux.files" ||
  fail "a refused line left a file: $(cat "$work/linux.files")"
for device in "$devices"/*; do
  [ ! -s "$device" ] || fail "written through a device entry: $device"
done
[ "$(cat "$work/secret.dat")" = secret ] || fail "the file outside the patch folder changed"

# Refusals: the same version again, no product key, no definition. Both programs
# show the same box, and neither writes anything.
refused() {
  local name="$1" box="$2"
  for side in linux windows; do
    export WINEPREFIX="$work/$side"
    state "$work/$side.before"
  done
  run_linux
  run_windows nomenu "$(head -n 1 <<<"$box" | sed 's/^\[\([^]]*\)\].*/\1/')"
  same boxes
  printf '%s\n' "$box" | diff -u - "$work/linux.boxes" >&2 || fail "$name: box"
  for side in linux windows; do
    export WINEPREFIX="$work/$side"
    state "$work/$side.after"
    for part in files attrib reg log; do
      diff -u "$work/$side.before.$part" "$work/$side.after.$part" >&2 || fail "$name: $side wrote $part"
    done
  done
}
refused "same version" '[有難う御座います！] 同バージョンに更新なされております。'
for side in linux windows; do
  export WINEPREFIX="$work/$side"
  wine_run "$work/reg" wine reg delete "$key" /v InstallDir /reg:32 /f
  wine_stop
done
refused "no product key" "$(printf '%s\n%s' '[お願い] インストールされていないか、レジストリに登録されておりません' \
  'インストールし直してから、もう一度実行してください。')"
rm "$work/linux/drive_c/Patch/PACH.suk" "$work/windows/drive_c/Patch/PACH.suk"
refused "no definition" '[！警告！] PACH.sukが同じディレクトリに見つかりません'
echo "PASS"
