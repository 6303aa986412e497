#!/usr/bin/env bash
# build/pache's command line, a tool's: --help and --version print and end
# with 0; a wrong option ends with 2 and patches nothing; `pache FOLDER`
# patches that folder from anywhere; started from another working folder
# (as a file manager does) it patches the folder that holds the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/sample_prefix.bash"
build="$(cd "$1" && pwd)"
pache="$build/pache"
suk="$build/suk"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/run" "$work/elsewhere"
export XDG_RUNTIME_DIR="$work/run" PACHE_UI=headless PACHE_MENU=start
unset PACHE_ACP

# run DIR ARG...: pache started in DIR; output in $work/out, $work/err, the
# exit code in $status.
run() {
  local dir="$1"
  shift
  status=0
  (cd "$dir" && timeout 20 "$@" >"$work/out" 2>"$work/err" </dev/null) || status=$?
}
installed() { cat "$WINEPREFIX/drive_c/Games/Sample/story.exe"; }
fresh() {  # a new prefix with the product at 1.02, and a patch folder $1
  rm -rf "$work/prefix" "$1"
  sample_prefix "$work/prefix"
  sample_patch "$1"
  export WINEPREFIX="$work/prefix"
}
fresh "$work/patch"

# --help and --version: standard output only, exit code 0, nothing patched.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
for args in "--help" "-h" "--version" "--version --bogus" "$work/patch --help"; do
  # shellcheck disable=SC2086
  run "$work/patch" "$pache" $args
  [ "$status" = 0 ] || fail "$args: exit code $status"
  [ ! -s "$work/err" ] || fail "$args: standard error: $(cat "$work/err")"
  case "$args" in
    --version*) printf 'pache %s\n' "$version" | cmp -s - "$work/out" || fail "$args: $(cat "$work/out")" ;;
    *) [ "$(head -1 "$work/out")" = "Usage: pache [PATCH_FOLDER]" ] || fail "$args: $(cat "$work/out")"
       grep -q 'PACHE_UI' "$work/out" || fail "$args: the help names no variable" ;;
  esac
done
[ "$(installed)" = "old program" ] || fail "help or version patched"

# A usage error: standard error, exit code 2, nothing patched.
for args in "--bogus" "-x" "--helpme" "$work/patch $work/patch"; do
  # shellcheck disable=SC2086
  run "$work/patch" "$pache" $args
  [ "$status" = 2 ] || fail "$args: exit code $status"
  [ ! -s "$work/out" ] || fail "$args: standard output: $(cat "$work/out")"
  grep -q "^Usage: pache \[PATCH_FOLDER\]$" "$work/err" || fail "$args: $(cat "$work/err")"
done
printf "pache: unknown option '--bogus'\nUsage: pache [PATCH_FOLDER]\nTry 'pache --help' for more.\n" >"$work/want"
run "$work/patch" "$pache" --bogus
cmp -s "$work/want" "$work/err" || fail "unknown option: $(cat "$work/err")"
run "$work/elsewhere" "$pache" "$work/missing"
[ "$status" = 2 ] || fail "missing folder: exit code $status"
echo "pache: cannot enter the patch folder $work/missing: No such file or directory" |
  cmp -s - "$work/err" || fail "missing folder: $(cat "$work/err")"
[ "$(installed)" = "old program" ] || fail "a usage error patched"

# pache FOLDER from another working folder, also after "--".
for args in "$work/patch" "-- $work/patch"; do
  fresh "$work/patch"
  # shellcheck disable=SC2086
  run "$work/elsewhere" "$pache" $args
  [ "$status" = 0 ] || fail "$args: exit code $status"
  grep -q '^\[お待たせ致しました！\] Sample Story ～Ver 1.03～' "$work/out" || fail "$args: $(cat "$work/out")"
  [ "$(installed)" = "new program" ] || fail "$args: not patched"
done
# A folder whose name begins with "-", after "--".
fresh "$work/-patch"
run "$work" "$pache" -- -patch
grep -q '^\[お待たせ致しました！\]' "$work/out" || fail "-- -patch: $(cat "$work/out")"

# A double click in a file manager: the program lies in the patch folder and
# starts in the user's home, which holds no PACH.suk.
fresh "$work/patch"
cp "$pache" "$work/patch/pache"
run "$work/elsewhere" "$work/patch/pache"
grep -q '^\[お待たせ致しました！\]' "$work/out" || fail "double click: $(cat "$work/out") $(cat "$work/err")"
[ "$(installed)" = "new program" ] || fail "double click: not patched"
# A working folder that holds a PACH.suk is the patch folder, wherever the
# program lies.
fresh "$work/patch"
sample_patch "$work/other" 'TITOL=Another Story' 'VERSION=2.00' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\Sample\Game-InstallDir'
cp "$pache" "$work/patch/pache"
run "$work/other" "$work/patch/pache"
grep -q '^\[！警告！\]' "$work/out" || fail "working folder first: $(cat "$work/out")"
[ "$(installed)" = "old program" ] || fail "working folder first: the program's folder was patched"

echo "ok"
