#!/usr/bin/env bash
# The demo patch applied by pache.exe under real 32-bit Wine: the product
# key added by `wine reg add /reg:32` in a wineboot prefix, the menu's start
# button pressed, the completion box read and confirmed; then the files,
# the install log (bytes and hidden bit, as Wine's attrib shows it) and
# the registry value (as `wine reg query` prints it), and exit code 0. A
# second copy started meanwhile ends at once.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
. "$source_dir/tests/lib/real_wine.bash"
. "$source_dir/tests/lib/pache_exe.bash"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
cleanup() {
  wine_stop
  wine_remove_server_folder "$WINEPREFIX"
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

windows_build
# The program itself: a 32-bit GUI program that needs only the system's
# DLLs, with its dialog, bitmap and icon group in Japanese (1041).
file "$pache_exe" | grep -q 'PE32 executable (GUI) Intel 80386' || fail "$(file "$pache_exe")"
i686-w64-mingw32-objdump -p "$pache_exe" >"$work/headers"
dlls="$(sed -n 's/^\tDLL Name: //p' "$work/headers" | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')"
[ "$dlls" = 'ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL USER32.DLL ' ] || fail "imports: $dlls"
i686-w64-mingw32-windres -i "$pache_exe" -O rc -o "$work/resources.rc"
for resource in '^LANGUAGE 17, 1$' '^101 DIALOG ' '^103 2 ' '^101 14 '; do
  grep -q "$resource" "$work/resources.rc" || fail "no resource $resource"
done
[ "$(grep -c '^LANGUAGE' "$work/resources.rc")" = 1 ] || fail "resources in other languages"
real_wine_prefix "$WINEPREFIX"
wine_null_display

install_demo

pache_exe_start "$patch"
# While the menu waits, a second copy ends at once with exit code 0.
WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 wine "$window_driver" --locate 'パッチメニュー' 1009 \
  >"$work/where" 2>"$work/where.wine" </dev/null || fail "no patch menu: $(cat "$work/where.wine")"
second=0
(cd "$patch" && WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 timeout 20 wine "$pache_exe" >"$work/second" 2>&1 \
  </dev/null) || second=$?
[ "$second" = 0 ] || fail "second copy: exit code $second"
answer_dialog 'パッチメニュー' 1009 "$work/menu" || fail "no patch menu: $(cat "$pache_exe_log")"
[ ! -s "$work/menu" ] || fail "the menu shows texts: $(cat "$work/menu")"
finish_demo_run "$work/run" || fail "the run did not end as it should"
# What it reported for a debugger to show.
log_dos='C:\\Program Files\\SampleStory\\an\\CP_Data.suk'
[ "$pache_exe_findings" = "pache: the run ended, file $log_dos, files 3 copied, 0 failed, \
1 values rewritten, 0 not written, 0 lines skipped, install log updated" ] || fail "findings: $pache_exe_findings"

[ "$(cd "$folder" && find . -type f | sort | tr '\n' ' ')" = \
  './an/CP_Data.suk ./data/scenario.dat ./data/voice/voice01.dat ./story.exe ./version.txt ' ] ||
  fail "files: $(cd "$folder" && find . -type f)"

# The install log: the old entries, then this run's, then <END>; the rest of
# its block is zero bytes.
"$build/suk" decode "$folder/an/CP_Data.suk" "$work/log"
printf '%s\n\n' "$install\\story.exe" "$install\\data\\scenario.dat" "$install\\version.txt" \
  "$install\\data\\voice\\voice01.dat" "$install\\story.exe" "$install\\version.txt" '<END>' \
  >"$work/log.expected"
size="$(stat -c %s "$work/log.expected")"
head -c "$size" "$work/log" | cmp - "$work/log.expected" || fail "install log text"
[ -z "$(tail -c +"$((size + 1))" "$work/log" | tr -d '\0')" ] || fail "install log padding"
wine_run "$work/attrib" wine cmd /c attrib "$install\\an\\CP_Data.suk"
sed 's/C:.*//' "$work/attrib" | grep -q H || fail "install log not hidden: $(cat "$work/attrib")"

wine_run "$work/query" wine reg query "$key" /v Version /reg:32
grep -q 'Version *REG_SZ *1\.03' "$work/query" || fail "registry: $(cat "$work/query")"
echo "PASS"
