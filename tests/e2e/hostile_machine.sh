#!/usr/bin/env bash
# build/pache on a hostile or broken machine: files that are not files in
# the place of a hive, a version file or a patch file; device names and a
# stream as targets with the prefix's device links leading outside; another
# user's prefix with a planted link; lock folders and a prefix folder that
# other users hold or planted. Each run ends by itself with exit code 0,
# shows a box or a cause line, writes nothing outside the install
# directory, and, where the prefix is the user's own and nothing runs,
# still patches.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
build="$(cd "$1" && pwd)"
pache="$build/pache"
suk="$build/suk"
work="$(mktemp -d)"
holder=""
planted=""
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  [ -z "$planted" ] || rm -rf "$planted"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../lib/sample_prefix.bash"
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: other users, mount namespaces and planted folders need root"
  exit 0
fi

export PACHE_UI=headless PACHE_MENU=start HOME="$work/home"
unset PACHE_ACP WINEPREFIX XDG_RUNTIME_DIR
completed='[お待たせ致しました！] Sample Story ～Ver 1.03～ への更新を終了しました。'
not_installed='[お願い] インストールされていないか、レジストリに登録されておりません'
reg_head="pache: refused: the product's install directory cannot be read from the registry"

# fresh NAME: a prefix of the sample product, its patch, and a file outside
# both that nothing may write.
fresh() {
  prefix="$work/$1"
  game="$prefix/drive_c/Games/Sample"
  patch="$work/$1-patch"
  outside="$work/$1-outside"
  sample_prefix "$prefix"
  printf 'nobody may write this' >"$outside"
}
# run [COMMAND PREFIX ...]: pache in $patch on $prefix, run by the command
# given (e.g. setpriv ...); must end by itself with exit code 0.
run() {
  (cd "$patch" && WINEPREFIX="$prefix" timeout 30 "$@" "$pache" >"$work/out" 2>"$work/err" </dev/null) ||
    fail "$case: exit code $? ($(cat "$work/out" "$work/err"))"
}
box() { grep -qxF -- "$1" "$work/out" || fail "$case: box: $(cat "$work/out")"; }
cause() { grep -qF -- "$1" "$work/err" || fail "$case: cause: $(cat "$work/err")"; }
untouched() { [ "$(cat "$outside")" = 'nobody may write this' ] || fail "$case: wrote outside"; }
patched() {
  box "$completed"
  [ "$(cat "$game/story.exe")" = "new program" ] || fail "$case: not patched"
}

case="a pipe as system.reg"
fresh pipe
sample_patch "$patch"
mv "$prefix/system.reg" "$work/pipe-system.reg"
mkfifo "$prefix/system.reg"
run
box "$not_installed"
cause "$reg_head; prefix $prefix (WINEPREFIX); key HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample\\Game: system.reg is not a regular file"

case="a sparse giant as system.reg"
rm "$prefix/system.reg"
truncate -s 100G "$prefix/system.reg"
run
box "$not_installed"
cause "system.reg is larger than a file of its kind can be"

case="a sparse giant as the version file"
mv "$work/pipe-system.reg" "$prefix/system.reg"
mv "$game/version.txt" "$work/pipe-version.txt"
truncate -s 100G "$game/version.txt"
run
box '[！警告！] C:\Games\Sample\version.txtが見つかりません！'
cause "cannot be opened: it is larger than a file of its kind can be"
rm "$game/version.txt"
mv "$work/pipe-version.txt" "$game/version.txt"

case="a pipe and a sparse giant among the patch's files"
sample_patch "$patch" 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\Sample\Game-InstallDir' '<COPY>' 'story.exe=story.exe' 'pipe.dat=pipe.dat' \
  'giant.dat=giant.dat' '<COPY>'
mkfifo "$patch/pipe.dat"
truncate -s 1T "$patch/giant.dat"
run
patched
cause "to C:\\Games\\Sample\\pipe.dat ($game/pipe.dat): the source is not a regular file"
cause "to C:\\Games\\Sample\\giant.dat ($game/giant.dat): the disk is full"
[ ! -e "$game/pipe.dat" ] && [ ! -e "$game/giant.dat" ] || fail "$case: copied"

case="device names and a stream as targets, the device links leading outside"
fresh devices
sample_patch "$patch" 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\Sample\Game-InstallDir' '<COPY>' 'story.exe=story.exe' 'story.exe=COM1' \
  'story.exe=aux.txt' 'story.exe=data\nul' 'story.exe=story.exe:stream' 'Con' '<COPY>'
for device in com1 aux nul con; do ln -s "$outside" "$prefix/dosdevices/$device"; done
run
patched
for target in COM1 aux.txt 'data\nul' 'story.exe:stream'; do cause "to C:\\Games\\Sample\\$target"; done
untouched
[ -z "$(cd "$game" && ls | grep -i -x -e com1 -e aux.txt -e con -e 'story.exe:stream')" ] ||
  fail "$case: device names made: $(ls "$game")"

case="root on a prefix of another user, a link planted in it"
fresh others
sample_patch "$patch"
chmod 600 "$outside"
rm "$game/story.exe"
ln -s "$outside" "$game/story.exe"
chown -R 65534:65534 "$prefix"
before="$(cd "$prefix" && find . -printf '%p %y %u %m %s\n' | sort)"
run
box '[！警告！] このプレフィックスは別のユーザーのものです。'
cause "pache: refused: the prefix $prefix (WINEPREFIX) belongs to nobody (uid 65534), not to root (uid 0), who runs pache"
untouched
[ "$(cd "$prefix" && find . -printf '%p %y %u %m %s\n' | sort)" = "$before" ] || fail "$case: the prefix changed"

case="the user's lock folder planted by another user"
fresh planted
sample_patch "$patch"
# This script's own /tmp/pache-0 (a mount of its namespace alone), as if
# another user had made it.
mount -t tmpfs -o mode=0700,uid=65534,gid=65534 none /tmp/pache-0
run
patched
cause "pache: note: the user's lock cannot be had safely"
cause "the run goes ahead under the prefix's lock alone"

case="the prefix folder locked by another user"
fresh locked
sample_patch "$patch"
chmod 755 "$work"
setpriv --reuid=65534 --regid=65534 --clear-groups \
  bash -c 'exec 9<"$1" && flock -s 9 && exec sleep 30' holder "$prefix" >/dev/null 2>&1 </dev/null &
holder=$!
for _ in $(seq 50); do flock -n -x "$prefix" true || break; sleep 0.1; done
run
patched
kill "$holder"
holder=""
# Nor can another user open the prefix's own lock file to hold any lock of it.
if setpriv --reuid=65534 --regid=65534 --clear-groups flock -n -s "$prefix/.pache.lock" true 2>/dev/null; then
  fail "$case: another user can open the prefix's lock file"
fi

case="a wineserver folder planted by another user where the user's would be, unreadable"
umount /tmp/pache-0  # the planted lock folder of the case before
fresh foreign
sample_patch "$patch"
chown -R 65534:65534 "$prefix" "$patch"
if [ ! -e /tmp/.wine-65534 ]; then
  planted=/tmp/.wine-65534
  mkdir -m 700 "$planted"
  run setpriv --reuid=65534 --regid=65534 --clear-groups
  patched
fi
echo "ok"
