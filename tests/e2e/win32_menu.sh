#!/usr/bin/env bash
# pache.exe under real Wine on a virtual display, as a person sees it: the
# patch menu drawn by Wine from dialog 101 (saved as
# BUILD_DIR/menu-wine.png, beside the GTK window system's menu.png), its
# start button clicked with the mouse, the completion box confirmed, and
# the demo patch applied.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
. "$source_dir/tests/lib/real_wine.bash"
. "$source_dir/tests/lib/pache_exe.bash"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
xvfb=""
cleanup() {
  wine_stop
  wine_remove_server_folder "$WINEPREFIX"
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

windows_build
real_wine_prefix "$WINEPREFIX"
install_demo
wine_stop

# A display of our own, on a free number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

pache_exe_start "$patch"
# The menu, found on the display by its title as Wine gives it to X.
menu=""
for _ in $(seq 200); do
  menu="$(xdotool search --name '^パッチメニュー$' 2>/dev/null | tail -n 1)" && [ -n "$menu" ] && break
  sleep 0.1
done
[ -n "$menu" ] || fail "no menu on the display"
sleep 1  # let it draw
import -window "$menu" "$build/menu-wine.png" || fail "no screenshot"
# The start button's centre on the screen, then a real click there.
WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 wine "$window_driver" --locate 'パッチメニュー' 1009 \
  >"$work/where" 2>"$work/where.wine" </dev/null || fail "no start button: $(cat "$work/where.wine")"
read -r x y < <(tr -d '\r' <"$work/where")
xdotool mousemove "$x" "$y" click 1
finish_demo_run "$work/run" || fail "the run did not end as it should"
echo "PASS"
