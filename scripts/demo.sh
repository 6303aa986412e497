#!/usr/bin/env bash
# Sets up the machine, builds, and applies the demo patch (demo/) to a
# sample product installed in a Wine prefix of its own, build/demo/prefix:
# the product's files, version file, install log and registry value. Then
# shows the plan, runs pache in the patch folder (headless, answering the
# menu with "start", unless a display is there) and shows the install log
# and the registry value it left.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build

root="$PWD"
suk="$root/build/suk"
demo="$root/build/demo"
rm -rf "$demo"
export WINEPREFIX="$demo/prefix"
install="$WINEPREFIX/drive_c/Program Files/SampleStory"
patch="$demo/patch"
step() { printf '\n== %s\n' "$*"; }

source demo/make_demo.bash

step "The product, installed in $WINEPREFIX"
demo_product "$WINEPREFIX" "$suk"
find "$install" -type f | sed "s|^$WINEPREFIX/||" | sort

step "The patch: suk build demo/patch/PACH.txt, then suk lint"
demo_patch "$patch" "$suk"
"$suk" lint "$patch/PACH.suk" && echo "no findings"

step "suk plan: what pache will do"
(cd "$patch" && "$suk" plan) || true

step "pache, started in the patch folder"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${PACHE_UI:-}" ]; then
  (cd "$patch" && "$root/build/pache")
else
  (cd "$patch" && PACHE_UI=headless PACHE_MENU=start "$root/build/pache")
fi

step "suk log: the install log now"
"$suk" log 'C:\Program Files\SampleStory'

step "The registry value the patch rewrote"
sed -n '/^\[Software\\\\SampleMaker\\\\SampleStory\]/,/^$/p' "$WINEPREFIX/system.reg" |
  grep -F '"Version"'

step "suk plan again: the product is up to date"
(cd "$patch" && "$suk" plan) || true
