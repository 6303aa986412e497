#!/usr/bin/env bash
# build/pache on a real `wineboot -i` prefix whose user folders lead to a
# home folder of the test's own (as Wine links them to $HOME): a patch whose
# lines use ".." or the drive root to reach outside the install directory
# (towards Desktop, a link that stands above it, the drive's root, the host
# through Z:) changes nothing outside it. Those copies fail with their
# boxes, its folders are not made, its plain copies succeed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
build="$(cd "$1" && pwd)"
pache="$build/pache"
suk="$build/suk"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/real_wine.bash"
work="$(mktemp -d)"
fail() { echo "FAIL: $*" >&2; exit 1; }

notes="$work/notes"  # the test's own files
mkdir -p "$notes"
prefix="$work/prefix"
real_wine_prefix "$prefix"
export WINEPREFIX="$prefix"
# Wine leaves the server folder of a prefix behind; this one is ours.
trap 'wine_stop; wine_remove_server_folder "$prefix"; rm -rf "$work"' EXIT

# The user's folders as Wine made them lead to the real home: lead them to
# a home folder of the test's own instead, as wineboot does for $HOME.
home="$work/home"
mkdir -p "$home/Desktop" "$home/Documents"
echo "the user's own" >"$home/Desktop/note.txt"
user_folder="$prefix/drive_c/users/$(id -un)"
links=0
for link in "$user_folder"/*; do
  [ -L "$link" ] || continue
  target="$(readlink "$link")"
  case "$target" in
    "$HOME"|"$HOME"/*) ln -sfn "$home${target#"$HOME"}" "$link"; mkdir -p "$home${target#"$HOME"}"; links=$((links + 1)) ;;
  esac
done
[ -L "$user_folder/Desktop" ] || fail "no Desktop link in $(ls -la "$user_folder")"
[ "$links" -gt 0 ] || fail "no user folder led to the home folder"

game="$prefix/drive_c/Game"
zgame="$work/zgame/Game"
# Folders beside the install directories that a copy could reach.
mkdir -p "$game/an" "$zgame/an" "$work/patch" "$prefix/drive_c/Game2" "$work/zgame/Game2"
for install in "$game" "$zgame"; do
  printf 'Sample Story\r\n1.02\r\n' >"$install/version.txt"
  printf 'old program' >"$install/story.exe"
done
printf 'Sample Story\r\n1.03\r\n' >"$work/patch/version.txt"
printf 'new program' >"$work/patch/story.exe"
printf 'escaped' >"$work/patch/evil.txt"
zdir="Z:$(printf '%s' "$zgame" | tr / '\\')"
wine_run "$notes/reg.log" wine reg add 'HKLM\Software\Sample\Game' /v InstallDir /d 'C:\Game\' /f /reg:32
wine_run "$notes/reg.log" wine reg add 'HKLM\Software\Sample\ZGame' /v InstallDir /d "$zdir\\" /f /reg:32
wine_stop

# definition KEY: a patch for the product registered under KEY, with plain
# copies and lines that try every way out.
definition() {
  printf '%s\r\n' 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
    "DIR_REG=2SOFTWARE\\Sample\\$1-InstallDir" '<COPY>' \
    'story.exe=story.exe' \
    'evil.txt=..\users\'"$(id -un)"'\Desktop\escaped.txt' \
    'evil.txt=..\..\escaped.txt' \
    'evil.txt=an\..\..\Game2\escaped.txt' \
    '..\..\..\..\..\..\..\..\..\..\etc\hostname=stolen.txt' \
    '..\users\'"$(id -un)"'\Desktop\made' \
    '..\..\made' \
    'version.txt=version.txt' '<COPY>' >"$notes/def"
  "$suk" encode "$notes/def" "$work/patch/PACH.suk"
}

# Everything of the test's folder but the patch and the install directory
# (the prefix, the home folder, the folders around the Z: product): names,
# kinds, links, modes and contents. The prefix's lock file, which a run
# leaves empty in the prefix, is pache's own.
outside() {
  (cd "$work" && find . -path ./patch -prune -o -path "./${1#"$work/"}" -prune -o -path ./notes -prune -o \
     -path '*/.pache.lock' -prune -o -printf '%p %y %l %m\n' | sort
   find . -path ./patch -prune -o -path "./${1#"$work/"}" -prune -o -path ./notes -prune -o \
     -path '*/.pache.lock' -prune -o -type f -print0 | sort -z | xargs -0 sha1sum)
}

for case in Game ZGame; do
  install="$game"; [ "$case" = ZGame ] && install="$zgame"
  definition "$case"
  outside "$install" >"$notes/before"
  (cd "$work/patch" && PACHE_UI=headless PACHE_MENU=start timeout 60 "$pache" >"$notes/out" 2>"$notes/err" </dev/null) ||
    fail "$case: exit code $?"
  outside "$install" >"$notes/after"
  cmp -s "$notes/before" "$notes/after" ||
    fail "$case: outside the install directory: $(diff "$notes/before" "$notes/after")"
  [ "$(cat "$install/story.exe")" = "new program" ] || fail "$case: the plain copy did not happen: $(cat "$notes/out")"
  failures="$(grep -c '^\[失敗\]' "$notes/out" || true)"
  [ "$failures" = 4 ] || fail "$case: $failures failure boxes, expected 4: $(cat "$notes/out")"
  echo "$case: outside unchanged, 4 copies refused, plain copies made"
done
[ "$(cat "$home/Desktop/note.txt")" = "the user's own" ] || fail "the home folder changed"
echo ok
