#!/usr/bin/env bash
# build/pache with its GTK window system on a virtual display, driven as a
# person would with the mouse and read as a screen reader reads it (the
# accessibility tree): the patch menu is shown (saved as BUILD_DIR/menu.png)
# and "更新開始" applies a patch of 32 lines; meanwhile the progress window
# shows each file's name and a bar that moves (BUILD_DIR/progress.png,
# about halfway); the completion message shows the run's summary line
# under its text (BUILD_DIR/done.png). A refusal shows its Japanese text
# and, under it, the English cause (BUILD_DIR/refusal.png). In a last run
# "終了" changes nothing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/own_lock_folders.bash"
build="$(cd "$1" && pwd)"
pache="$build/pache"
suk="$build/suk"
window_tree="$(cd "$(dirname "${BASH_SOURCE[0]}")/../lib" && pwd)/window_tree.py"
# Debian's Python, which has the GObject bindings.
python=/usr/bin/python3
work="$(mktemp -d)"
xvfb=""
bus=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "$bus" ] || kill "$bus" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ ! -s "$work/err" ] || sed 's/^/  pache: /' "$work/err" >&2; exit 1; }

grep -qa gtk_init_check "$pache" || { echo "SKIP: pache is built without GTK"; exit 0; }
for tool in Xvfb xdotool import dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 0; }
done
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "SKIP: Python's AT-SPI bindings are missing (scripts/setup.sh installs them)"; exit 0; }

# A display of our own, on a free number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY PACHE_MENU PACHE_ACP NO_AT_BRIDGE
# A session bus of our own, over which GTK's accessibility bridge and the
# tree reader meet; its helpers (the accessibility bus) end with it, and none
# of them holds our output.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus-pid" \
  </dev/null >/dev/null 2>&1 || fail "no session bus"
bus="$(cat "$work/bus-pid")"
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
# A UTF-8 locale, so that the windows carry their Japanese titles for
# xdotool to find.
export LC_ALL=C.UTF-8
export WINEPREFIX="$work/prefix" PACHE_UI=gtk XDG_RUNTIME_DIR="$work/run" GSETTINGS_BACKEND=memory
mkdir -p "$work/run"

# The product "Sample Story" 1.02, installed in C:\Games\SampleStory of a
# fresh prefix, and the patch to 1.03 in C:\Patch: a folder, 30 voice files
# and the program, 32 lines to copy.
make_prefix() {
  prefix="$WINEPREFIX"
  rm -rf "$prefix"
  game="$prefix/drive_c/Games/SampleStory"
  patch="$prefix/drive_c/Patch"
  mkdir -p "$prefix/dosdevices" "$game/data" "$game/an" "$patch"
  ln -s ../drive_c "$prefix/dosdevices/c:"
  ln -s / "$prefix/dosdevices/z:"
  cat >"$prefix/system.reg" <<'EOF'
WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win32

[Software\\SampleMaker\\SampleStory] 1714564800
#time=1da9bbf17cd3687
"InstallDir"="C:\\Games\\SampleStory"
"Version"="1.02"
EOF
  printf 'Sample Story\r\n1.02\r\n' >"$game/version.txt"
  printf 'old story\n' >"$game/story.exe"
  { printf 'C:\\Games\\SampleStory\\story.exe\n\n<END>\n\n'; head -c 249 /dev/zero; } >"$work/log"
  "$suk" encode "$work/log" "$game/an/CP_Data.suk"
  local voices=() i
  for i in $(seq -w 1 30); do
    printf 'voice %s\n' "$i" >"$patch/voice$i.dat"
    voices+=("voice$i.dat=data\voice\voice$i.dat")
  done
  printf '%s\r\n' 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
    'DIR_REG=2SOFTWARE\SampleMaker\SampleStory-InstallDir' '<COPY>' 'data\voice' \
    "${voices[@]}" 'story.exe=story.exe' '<COPY>' '<REG>' \
    '2SOFTWARE\SampleMaker\SampleStory-Version=1.03' '<REG>' >"$work/definition"
  "$suk" encode "$work/definition" "$patch/PACH.suk"
  printf 'new story\n' >"$patch/story.exe"
}

# What the accessibility tree shows of pache: a line per element,
# "role<TAB>name<TAB>text<TAB>value", indented by depth.
tree() { "$python" "$window_tree" pache 2>/dev/null || true; }
# The progress bar's value (0 to 1) and the text above it, once the tree
# shows the progress window: "VALUE<TAB>TEXT".
progress_shown() {
  tree | awk -F'\t' '$1 ~ /^ *label$/ { text = $3 } $1 ~ /^ *progress bar$/ { print $4 "\t" text; exit }'
}
# Whether the tree holds a label reading exactly TEXT.
tree_has_label() {
  tree | want="$1" awk -F'\t' '$1 ~ /^ *label$/ && $3 == ENVIRON["want"] { found = 1 } END { exit !found }'
}

# Everything in the prefix, content and names, as one fingerprint (but the
# empty lock file that a run leaves).
fingerprint() {
  (cd "$prefix" && find . -path ./dosdevices -prune -o -path ./.pache.lock -prune -o -type f -print0 |
    sort -z | xargs -0 sha1sum)
}

# The visible top-level window with this exact title and more than a pixel
# in size (the main window shares the menu's title but is one pixel).
wait_for_window() {
  local title="$1" id size
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
      size="$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')"
      if [ "${size%x*}" -gt 1 ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Clicks the point (x, y) of a window's client area, given from the client
# area's bottom-left corner: the window's frame is as wide at the left, the
# right and the bottom.
click_in_client() {
  local id="$1" client_width="$2" x="$3" from_bottom="$4" width height border
  eval "$(xdotool getwindowgeometry --shell "$id")"
  width=$WIDTH height=$HEIGHT
  border=$(((width - client_width) / 2))
  xdotool mousemove --window "$id" $((border + x)) $((height - border - from_bottom)) click 1
}

start_pache() {
  (cd "$patch" && exec timeout 60 "$pache" >"$work/out" 2>"$work/err" </dev/null) &
  pache_pid=$!
}

wait_for_exit() {
  local status=0
  wait "$pache_pid" || status=$?
  [ "$status" = 0 ] || fail "pache exited with $status"
}

# The menu's client area is 235 x 161 dialog units; the stand-in Gothic
# font at 9 points has base units of 7 x 12 pixels: 411 x 242 pixels. The
# buttons' centres lie 24 pixels above its bottom, at x 119 and 285.
menu_width=411

# ------------------------------------------------------ "更新開始" applies it
make_prefix
start_pache
menu="$(wait_for_window 'パッチメニュー')" || fail "no menu appeared"
sleep 0.5  # let it draw
import -window "$menu" "$build/menu.png" || fail "no screenshot"
eval "$(xdotool getwindowgeometry --shell "$menu")"
[ "$WIDTH" -ge "$menu_width" ] && [ "$WIDTH" -lt $((menu_width + 40)) ] ||
  fail "menu is $WIDTH pixels wide"
click_in_client "$menu" "$menu_width" 119 24

# The progress window: about halfway, its bar and the file's name; a moment
# later the bar has moved on.
shown=""
for _ in $(seq 150); do
  shown="$(progress_shown)"
  [ -n "$shown" ] && awk -v v="${shown%%$'\t'*}" 'BEGIN { exit !(v >= 0.4) }' && break
  sleep 0.05
done
[ -n "$shown" ] || fail "no progress window in the tree: $(tree)"
progress="$(wait_for_window 'パッチメニュー')" || fail "no progress window on the screen"
import -window "$progress" "$build/progress.png" || fail "no screenshot of the progress window"
first="${shown%%$'\t'*}"
awk -v v="$first" 'BEGIN { exit !(v >= 0.4 && v < 1) }' || fail "the bar shows $first, not halfway"
[[ "${shown#*$'\t'}" =~ ^data\\voice\\voice[0-9][0-9]\.dat$ ]] || fail "the progress window shows \"${shown#*$'\t'}\""
moved=""
for _ in $(seq 100); do
  shown="$(progress_shown)"
  [ -n "$shown" ] || break
  if awk -v a="$first" -v b="${shown%%$'\t'*}" 'BEGIN { exit !(b > a) }'; then moved=1; break; fi
  sleep 0.05
done
[ -n "$moved" ] || fail "the bar stayed at $first"

box="$(wait_for_window 'お待たせ致しました！')" || fail "no completion message"
sleep 0.3  # let it draw
import -window "$box" "$build/done.png" || fail "no screenshot of the completion message"
tree_has_label 'Sample Story ～Ver 1.03～ への更新を終了しました。' || fail "completion text: $(tree)"
summary="$(grep '^pache: finished: ' "$work/err" | sed 's/^pache: //')"
[[ "$summary" == "finished: 31 files copied, 0 copies failed, 1 value rewritten, "* ]] ||
  fail "summary: $summary"
tree_has_label "$summary" || fail "no summary line under the completion text: $(tree)"
[ -z "$(progress_shown)" ] || fail "the progress window stays with the completion message"
xdotool windowfocus --sync "$box" key Return
wait_for_exit
[ ! -s "$work/out" ] || fail "printed: $(cat "$work/out")"

for i in $(seq -w 1 30); do
  cmp -s "$game/data/voice/voice$i.dat" "$patch/voice$i.dat" || fail "voice$i.dat not copied"
done
cmp -s "$game/story.exe" "$patch/story.exe" || fail "story.exe not replaced"
grep -qx '"Version"="1.03"' "$prefix/system.reg" || fail "registry: $(grep Version "$prefix/system.reg")"
grep -qx '"InstallDir"="C:\\\\Games\\\\SampleStory"' "$prefix/system.reg" || fail "InstallDir changed"
"$suk" decode "$game/an/CP_Data.suk" "$work/newlog"
{
  printf 'C:\\Games\\SampleStory\\story.exe\n\n'
  for i in $(seq -w 1 30); do printf 'C:\\Games\\SampleStory\\data\\voice\\voice%s.dat\n\n' "$i"; done
  printf 'C:\\Games\\SampleStory\\story.exe\n\n<END>\n\n'
} | cmp -s - <(tr -d '\0' <"$work/newlog") || fail "install log: $(tr -d '\0' <"$work/newlog")"

# ------------------------------------------------- a refusal, and its cause
# The patch is for "サンプル物語"; the version file's line 1 is "Sample Story".
make_prefix
printf '%s\n' 'TITOL=サンプル物語' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
  'DIR_REG=2SOFTWARE\SampleMaker\SampleStory-InstallDir' >"$work/refused.txt"
"$suk" build "$work/refused.txt" "$patch/PACH.suk"
before="$(fingerprint)"
start_pache
box="$(wait_for_window '！警告！')" || fail "no refusal"
sleep 0.3
import -window "$box" "$build/refusal.png" || fail "no screenshot of the refusal"
cause="$(grep '^pache: refused: ' "$work/err" | sed 's/^pache: //')"
[[ "$cause" == "refused: line 1 of the version file C:\Games\SampleStory\version.txt ("*") is \"Sample Story\", which does not begin with this patch's title \"サンプル物語\" (TITOL=)" ]] ||
  fail "cause: $cause"
tree_has_label 'レジストリ情報に誤りがあります！' || fail "no Japanese text: $(tree)"
tree_has_label "$cause" || fail "no English cause under it: $(tree)"
xdotool windowfocus --sync "$box" key Return
wait_for_exit
[ ! -s "$work/out" ] || fail "printed: $(cat "$work/out")"
[ "$(fingerprint)" = "$before" ] || fail "the refusal changed the prefix"

# ------------------------------------------------------ "終了" changes nothing
make_prefix
before="$(fingerprint)"
start_pache
menu="$(wait_for_window 'パッチメニュー')" || fail "no menu appeared the second time"
click_in_client "$menu" "$menu_width" 285 24
wait_for_exit
[ "$(fingerprint)" = "$before" ] || fail "quit changed the prefix"
[ ! -s "$work/out" ] || fail "printed: $(cat "$work/out")"

echo "ok"
