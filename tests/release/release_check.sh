#!/usr/bin/env bash
# The release file as a player gets it (scripts/dist.sh makes it), unpacked
# in a folder of its own: its programs need nothing but glibc 2.34 or later
# (libc, libm, the loader) and are stripped; an exception thrown in a
# program linked as they are is caught; pache patches the demo product
# headless where GTK's libraries cannot be reached (a mount namespace hides
# them), loads no GTK when it runs headless, and shows its GTK menu on a
# virtual display (tests/e2e/gtk_menu.sh).
# Usage: tests/release/release_check.sh TARBALL [RELEASE_BUILD_DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
tarball="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
release_build="$(cd "${2:-build-release}" && pwd)"
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
max_glibc=2.34

tar -xzf "$tarball" -C "$work"
dir="$(echo "$work"/pache-*-linux-x86_64)"
[ -d "$dir" ] || fail "no pache-VERSION-linux-x86_64 folder in $tarball"
for file in pache suk pache.exe pache.1 suk.1 README; do
  [ -f "$dir/$file" ] || fail "$file is missing"
done
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release_build/CMakeCache.txt")"
[ "$(basename "$dir")" = "pache-$version-linux-x86_64" ] || fail "folder $(basename "$dir")"
[ "$("$dir/pache" --version)" = "pache $version" ] || fail "pache --version: $("$dir/pache" --version)"

# What each program needs of the system.
cmake --build "$release_build" --target unwind_check >/dev/null
for program in "$dir/pache" "$dir/suk" "$release_build/unwind_check"; do
  name="$(basename "$program")"
  needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')"
  for library in $needed; do
    case "$library" in
      libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2) ;;
      *) fail "$name needs $library (needs: $needed)" ;;
    esac
  done
  versions="$(objdump -T "$program" | grep -o '([A-Z_]*[0-9.]*)' | tr -d '()' | sort -u | tr '\n' ' ')"
  for symbol_version in $versions; do
    case "$symbol_version" in
      GLIBC_[0-9]*)
        [ "$(printf '%s\n' "${symbol_version#GLIBC_}" "$max_glibc" | sort -V | tail -1)" = "$max_glibc" ] ||
          fail "$name needs $symbol_version: $(objdump -T "$program" | grep -F "($symbol_version)" | head -3)" ;;
      *) fail "$name needs $symbol_version, of another library" ;;
    esac
  done
  echo "$name: $(stat -c %s "$program") bytes; needs $needed; symbol versions up to $(printf '%s\n' $versions | sort -V | tail -1)"
done
for program in pache suk; do
  ! readelf -S "$dir/$program" | grep -q '\.symtab' || fail "$program is not stripped"
done
"$release_build/unwind_check" >"$work/unwind" || fail "an exception was not caught: $(cat "$work/unwind")"

# The demo product, patched headless by the unpacked pache.
source demo/make_demo.bash
export WINEPREFIX="$work/prefix" XDG_RUNTIME_DIR="$work/run" PACHE_MENU=start
unset PACHE_UI PACHE_ACP WAYLAND_DISPLAY
mkdir -p "$work/run"
demo_product "$WINEPREFIX" "$dir/suk"
demo_patch "$work/patch" "$dir/suk"
install="$WINEPREFIX/drive_c/Program Files/SampleStory"

# GTK's libraries, hidden from every program of a mount namespace of its
# own: each file is /dev/null there. A display is set, so pache tries them.
gtk_files=()
for library in libgtk-3.so.0 libgdk-3.so.0; do
  path="$(ldconfig -p | awk -v name="$library" '!found && $1 == name && /x86-64/ {print $NF; found = 1}')"
  [ -n "$path" ] && gtk_files+=("$(readlink -f "$path")")
done
((${#gtk_files[@]})) || fail "GTK 3 is not installed here (scripts/setup.sh installs it)"
unshare --mount --propagation private bash -c '
  for file in "${@:3}"; do mount --bind /dev/null "$file" || exit 1; done
  cd "$2" && DISPLAY=:99 timeout 60 "$1"' hidden "$dir/pache" "$work/patch" "${gtk_files[@]}" \
  >"$work/out" 2>"$work/err" </dev/null || fail "exit code $?: $(cat "$work/err")"
[ "$(grep -c 'GTK 3 cannot be loaded' "$work/err")" = 1 ] || fail "no line on GTK: $(cat "$work/err")"
grep -q '; running headless$' "$work/err" || fail "not headless: $(cat "$work/err")"
grep -q '^\[お待たせ致しました！\]' "$work/out" || fail "not patched: $(cat "$work/out") $(cat "$work/err")"
cmp -s "$install/story.exe" demo/patch/files/story.exe || fail "story.exe was not replaced"
grep -qx '"Version"="1.03"' "$WINEPREFIX/system.reg" || fail "registry: $(grep Version "$WINEPREFIX/system.reg")"
echo "headless without GTK's libraries: the demo patched"

# Headless (no display, or PACHE_UI=headless), no GTK library is loaded.
for ui in "" headless; do
  (cd "$work/patch" && env -u DISPLAY PACHE_UI="$ui" PACHE_MENU=quit LD_DEBUG=files timeout 60 \
    "$dir/pache" >/dev/null 2>"$work/loaded" </dev/null) || fail "exit code $?"
  ! grep -q 'libgtk\|libgdk' "$work/loaded" || fail "PACHE_UI=$ui loaded GTK: $(grep -m1 libgtk "$work/loaded")"
done
echo "headless: no GTK library loaded"

# On a virtual display: the GTK menu, clicked through.
bash tests/e2e/gtk_menu.sh "$dir"
echo "ok"
