#!/usr/bin/env bash
# build/pache on real Wine prefixes (copies of one `wineboot -i` prefix per
# build tree), with the product's key written by Wine's own reg.exe in the
# 32-bit view, and everything pache writes read back by Wine:
# - a patch run: the install key is found, the rewritten value, an empty
#   text and code page 932 bytes read back in Wine as Wine converts them,
#   and the copies land in a folder whose name Wine gave from the registry;
# - a persistent wineserver for the prefix (in Debian's named folder, and
#   in a folder below another $TMPDIR): refused with the box, the prefix
#   byte-identical;
# - a server that starts during the run: the hive is left alone, the user
#   told;
# - the server just ended: accepted.
# After every pache run, `wine reg query HKLM\Software /s` (both views)
# reads every value.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
build="$(cd "$1" && pwd)"
pache="$build/pache"
suk="$build/suk"
# shellcheck source=../lib/real_wine.bash
source "$(dirname "$0")/../lib/real_wine.bash"
work="$(mktemp -d)"
prefixes=()
cleanup() {
  for stopped in "${prefixes[@]}"; do
    WINEPREFIX="$stopped" wine_stop
    WINEPREFIX="$stopped" TMPDIR="$work/tmp" wine_stop
    # Wine leaves the server folder of a prefix behind; this one is ours.
    wine_remove_server_folder "$stopped"
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/run" "$work/tmp"
export XDG_RUNTIME_DIR="$work/run" PACHE_UI=headless PACHE_MENU=start
unset PACHE_ACP TMPDIR
# U+F8F0: what Wine's code page 932 makes of the byte 0xA0.
f8f0=$'\xef\xa3\xb0'

# A copy of the template with the product installed as its 32-bit installer
# would have done it, and the patch beside it.
install_product() {
  prefix="$work/$1"
  real_wine_prefix "$prefix"
  prefixes+=("$prefix")
  export WINEPREFIX="$prefix"
  game="$prefix/drive_c/Games/${f8f0}Sample"
  patch="$prefix/drive_c/Patch"
  mkdir -p "$game" "$patch"
  printf 'Sample Story\r\n1.02\r\n' >"$game/version.txt"
  printf 'old program' >"$game/story.exe"
  printf 'new program' >"$patch/story.exe"
  printf 'Sample Story\r\n1.03\r\n' >"$patch/version.txt"
  local value
  for value in "InstallDir=C:\\Games\\${f8f0}Sample\\" Version=1.02 Empty=old Bytes=old WineEmpty=; do
    wine_run "$work/out" wine reg add 'HKLM\Software\Sample\Game' /v "${value%%=*}" \
      /d "${value#*=}" /reg:32 /f || fail "reg add $value: $(cat "$work/out")"
  done
  wine_stop
  printf '%s\r\n' 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
    'DIR_REG=2SOFTWARE\Sample\Game-InstallDir' '<COPY>' 'story.exe=story.exe' \
    'version.txt=version.txt' '<COPY>' '<REG>' '2SOFTWARE\Sample\Game-Version=1.03' \
    '2SOFTWARE\Sample\Game-Empty=' $'2SOFTWARE\\Sample\\Game-Bytes=\x80\xa0\xfd\xfe\xff' \
    '<REG>' >"$work/def"
  "$suk" encode "$work/def" "$patch/PACH.suk"
}

run_pache() { (cd "$patch" && timeout 60 "$pache" >"$work/out" 2>"$work/err" </dev/null) || fail "exit code"; }

# One value of the product's key as Wine's reg.exe prints it (code page
# 932), after a "=" that shows the line was there.
query() {
  wine_run "$work/query" wine reg query 'HKLM\Software\Sample\Game' /v "$1" /reg:32 ||
    fail "reg query $1: $(cat "$work/query")"
  tr -d '\r' <"$work/query" | LC_ALL=C sed -n "s/^    $1    REG_SZ    /=/p"
}

# Every value of the hive reads in Wine. The 64-bit reg.exe does not list
# Wow6432Node, where the product's key is: the 32-bit view is read too.
every_value_reads() {
  wine_run "$work/all" wine reg query 'HKLM\Software' /s || fail "reg query /s: $(tail -5 "$work/all")"
  wine_run "$work/all" wine reg query 'HKLM\Software' /s /reg:32 ||
    fail "reg query /s /reg:32: $(tail -5 "$work/all")"
  grep -aq '^HKEY_LOCAL_MACHINE\\Software\\Sample\\Game' "$work/all" || fail "the key is not listed"
}

# The whole prefix as it stands: every entry with its size, mode and change
# times (any write changes them), and the hives' content.
tree() { (cd "$prefix" && find . -printf '%y %m %s %T@ %C@ %i %p %l\n' | sort && sha1sum ./*.reg) }
completed='[お待たせ致しました！] Sample Story ～Ver 1.03～ への更新を終了しました。'

# ---- a patch run
install_product run
run_pache
grep -qxF "$completed" "$work/out" || fail "run: $(cat "$work/out" "$work/err")"
[ "$(cat "$game/story.exe")" = "new program" ] || fail "story.exe not copied into C:\\Games\\<U+F8F0>Sample"
[ "$(query Version)" = "=1.03" ] || fail "Version: $(cat "$work/query")"
[ "$(query Empty)" = "=" ] || fail "Empty: $(cat "$work/query")"
[ "$(query Bytes)" = $'=\x80\xa0\xfd\xfe\xff' ] || fail "Bytes: $(od -c "$work/query")"
grep -qxF '"WineEmpty"=""' "$prefix/system.reg" || fail "reg.exe stores an empty text otherwise"
grep -qxF '"Empty"=""' "$prefix/system.reg" || fail "the empty text is not stored as Wine stores it"
grep -qxF '"Bytes"="\x80\xf8f0\xf8f1\xf8f2\xf8f3"' "$prefix/system.reg" || fail "Bytes in system.reg"
every_value_reads
wine_stop

# ---- a persistent server (as a running game keeps one): refused, nothing
# changes. Debian's Wine keeps it in the folder <prefix>/wineserver names.
install_product busy
server_name="server-$(stat -L -c %D "$prefix")-$(printf %x "$(stat -L -c %i "$prefix")")"
wait_for_server() {
  local _
  for _ in $(seq 100); do
    case "$(readlink /proc/[0-9]*/cwd 2>/dev/null || true)" in *"/$server_name"*) return 0 ;; esac
    sleep 0.1
  done
  fail "no wineserver came up"
}
refused() {
  printf '[！警告！] Wine がこのプレフィックスで実行中です。\nWine を終了してから、もう一度実行してください。\n' |
    cmp -s - "$work/out" || fail "server running ($1): $(cat "$work/out" "$work/err")"
  grep -q "^pache: refused: a wineserver is running for the prefix $prefix (WINEPREFIX) in $2/[^/]*/$server_name, " "$work/err" ||
    fail "no cause line ($1): $(cat "$work/err")"
}
wineserver -p 60 >/dev/null 2>&1 </dev/null
wait_for_server
before="$(tree)"
run_pache
refused "the folder named in the prefix" /tmp
[ "$(tree)" = "$before" ] || fail "the prefix changed while the server runs"
wine_stop

# Started with another TMPDIR: found from pache's own TMPDIR, and without it
# as the working folder of the server.
TMPDIR="$work/tmp" wineserver -p 60 >/dev/null 2>&1 </dev/null
wait_for_server
before="$(tree)"
run_pache
refused "a folder below the server's TMPDIR" "$work/tmp"
(cd "$patch" && TMPDIR="$work/tmp" timeout 60 "$pache" >"$work/out" 2>"$work/err" </dev/null)
refused "the same TMPDIR" "$work/tmp"
[ "$(tree)" = "$before" ] || fail "the prefix changed while the server runs"

TMPDIR="$work/tmp" wine_stop  # Wine's own -k finds it only with that TMPDIR

# A server in a sandbox with a /tmp of its own, as Flatpak builds of Wine
# front-ends run it: no path outside names its folder, yet it is found,
# through the server's own /proc/<pid>/cwd.
if [ "$(id -u)" = 0 ]; then
  wine_remove_server_folder "$prefix"  # what the servers before left outside
  # The test's own folder, below /tmp, is moved into the sandbox's /tmp at
  # the same path, as a sandbox shows the user's files.
  unshare --mount --propagation private sh -c \
    'mount --bind "$1" /mnt && mount -t tmpfs none /tmp && mkdir -p "$1" && mount --move /mnt "$1" && exec wineserver -p 60' \
    sandbox "$work" >/dev/null 2>&1 </dev/null
  wait_for_server
  server_pid=""
  for process in /proc/[0-9]*; do
    case "$(readlink "$process/cwd" 2>/dev/null || true)" in
      */"$server_name") server_pid="${process#/proc/}" ;;
    esac
  done
  sandboxed="$(readlink "/proc/$server_pid/cwd")"
  [ ! -e "$sandboxed" ] || fail "the sandboxed server's folder shows outside: $sandboxed"
  before="$(tree)"
  run_pache
  printf '[！警告！] Wine がこのプレフィックスで実行中です。\nWine を終了してから、もう一度実行してください。\n' |
    cmp -s - "$work/out" || fail "sandboxed server: $(cat "$work/out" "$work/err")"
  grep -qF "pache: refused: a wineserver is running for the prefix $prefix (WINEPREFIX) in $sandboxed (seen through /proc/$server_pid/cwd: a folder of that process's own file system), " \
    "$work/err" || fail "sandboxed server's cause: $(cat "$work/err")"
  [ "$(tree)" = "$before" ] || fail "the prefix changed while the sandboxed server runs"
  kill "$server_pid"
  for _ in $(seq 100); do [ -d "/proc/$server_pid" ] || break; sleep 0.1; done
fi

# ---- a server that starts while pache waits at its menu: the files are
# copied, but the hive is not written, and the user is told.
hive="$(sha1sum <"$prefix/system.reg")"
mkfifo "$work/answer"
(cd "$patch" && exec timeout 60 "$pache" <"$work/answer" >"$work/out" 2>"$work/err") &
waiting=$!
exec 8>"$work/answer"
for _ in $(seq 100); do grep -q 'パッチメニュー' "$work/out" 2>/dev/null && break; sleep 0.1; done
wineserver -p 60 >/dev/null 2>&1 </dev/null
wait_for_server
echo start >&8
exec 8>&-
wait "$waiting" || fail "exit code"
grep -qxF '[！警告！] 更新中に Wine が起動しました。' "$work/out" &&
  grep -qxF 'レジストリの変更が失われた可能性があります。' "$work/out" ||
  fail "no box for the server that started: $(cat "$work/out")"
grep -q "^pache: a wineserver started for the prefix $prefix (WINEPREFIX) in /tmp/[^/]*/$server_name during the run: $prefix/system.reg was not written" \
  "$work/err" || fail "no cause line: $(cat "$work/err")"
[ "$(sha1sum <"$prefix/system.reg")" = "$hive" ] || fail "the hive was written while the server ran"
[ "$(cat "$game/story.exe")" = "new program" ] || fail "the copies were not made"

# ---- the server has just ended: accepted.
wine_stop
printf 'Sample Story\r\n1.02\r\n' >"$game/version.txt"
run_pache
grep -qxF "$completed" "$work/out" || fail "after the server ended: $(cat "$work/out" "$work/err")"
[ "$(query Version)" = "=1.03" ] || fail "Version after the server ended: $(cat "$work/query")"
every_value_reads
echo "ok"
