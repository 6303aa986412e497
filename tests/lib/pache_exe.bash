# pache.exe under real Wine for the end-to-end scripts, sourced after
# real_wine.bash with $build (the plain build tree) and $WINEPREFIX set.
# Wine's null graphics driver keeps the windows unseen; the window driver
# answers them as a player would.

# Builds build-windows beside the sources with the windows preset (once at a
# time, whichever script asks) and sets $pache_exe and $window_driver.
windows_build() {
  local source windows
  source="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  windows="$source/build-windows"
  mkdir -p "$windows"
  (
    flock 9
    cd "$source"
    { [ -f "$windows/CMakeCache.txt" ] || cmake --preset windows; } >"$windows/e2e-build.log" 2>&1 &&
      cmake --build --preset windows --target pache window_driver >>"$windows/e2e-build.log" 2>&1
  ) 9>"$windows/e2e-build.lock" || {
    cat "$windows/e2e-build.log" >&2
    return 1
  }
  pache_exe="$windows/pache.exe"
  window_driver="$windows/window_driver.exe"
}

# Makes the prefix's windows unseen: Wine's null graphics driver. The
# desktop process that the first Wine program starts keeps the driver it
# found, so the server is ended before anything runs with the new one.
wine_null_display() {
  wine_run "$WINEPREFIX.driver.log" wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
  rm -f "$WINEPREFIX.driver.log"
  wine_stop
}

# Starts pache.exe in the folder $1, in the background, with Wine's
# debugstr channel on: what it reports through OutputDebugStringA goes to
# the file $pache_exe_log, with Wine's complaints.
pache_exe_start() {
  local folder="$1"
  pache_exe_log="$(mktemp)"
  pache_exe_code="$(mktemp)"
  rm -f "$pache_exe_code"
  (
    cd "$folder"
    code=0
    WINEDEBUG=-all,+debugstr LC_ALL=ja_JP.UTF-8 timeout 60 wine "$pache_exe" >"$pache_exe_log" \
      2>&1 </dev/null || code=$?
    echo "$code" >"$pache_exe_code"
  ) &
  pache_exe_pid=$!
}

# Waits for pache.exe to end; sets $pache_exe_exit to its exit code and
# $pache_exe_findings to the lines it reported (as Wine's trace shows them:
# a backslash doubled).
pache_exe_wait() {
  wait "$pache_exe_pid" || true
  pache_exe_exit="$(cat "$pache_exe_code")"
  pache_exe_findings="$(sed -n 's/.*OutputDebugStringA "\(pache: .*\)"$/\1/p' "$pache_exe_log")"
  rm -f "$pache_exe_code" "$pache_exe_log"
}

# Waits for the dialog captioned $1 (UTF-8), writes its texts to $3 in
# UTF-8 and presses the button whose command ID is $2. False when no such
# dialog came within 20 seconds. What Wine itself says on standard error
# (now and then a crash report of one of its own 64-bit helpers) is kept
# apart in $3.wine, never mixed into the dialog's texts.
answer_dialog() {
  local caption="$1" command="$2" out="$3" code=0
  WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 wine "$window_driver" "$caption" "$command" 20000 \
    >"$out.cp932" 2>"$out.wine" </dev/null || code=$?
  iconv -f CP932 -t UTF-8 "$out.cp932" | tr -d '\r' >"$out"
  rm -f "$out.cp932"
  [ "$code" = 0 ] || cat "$out.wine" >&2
  return "$code"
}

# Installs the demo product in $WINEPREFIX as scripts/demo.sh does, with
# its key added by Wine's reg for 32-bit programs, and the demo patch in
# C:\Patch. Sets $install (DOS), $folder and $patch (host) and $key.
install_demo() {
  local source_dir
  source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  install='C:\Program Files\SampleStory'
  folder="$WINEPREFIX/drive_c/Program Files/SampleStory"
  patch="$WINEPREFIX/drive_c/Patch"
  key='HKLM\SOFTWARE\SampleMaker\SampleStory'
  to_cp932() { sed 's/\r$//; s/$/\r/' "$1" | iconv -f UTF-8 -t CP932; }
  mkdir -p "$folder/an" "$patch"
  cp -R "$source_dir/demo/product/." "$folder/"
  to_cp932 "$source_dir/demo/product/version.txt" >"$folder/version.txt"
  printf '%s\n\n' "$install\\story.exe" "$install\\data\\scenario.dat" "$install\\version.txt" \
    '<END>' | "$build/suk" encode - "$folder/an/CP_Data.suk"
  wine_run "$WINEPREFIX.reg.log" wine reg add "$key" /v InstallDir /d "$install" /reg:32 /f
  wine_run "$WINEPREFIX.reg.log" wine reg add "$key" /v Version /d 1.02 /reg:32 /f
  rm -f "$WINEPREFIX.reg.log"
  "$build/suk" build "$source_dir/demo/patch/PACH.txt" "$patch/PACH.suk"
  cp "$source_dir/demo/patch/files/"* "$patch/"
  to_cp932 "$source_dir/demo/patch/files/version.txt" >"$patch/version.txt"
}

# The end of a demo run: the completion box read and confirmed, pache.exe's
# exit code 0, the patch's files in place. Writes to $1.done; false, with
# what went wrong on standard error, otherwise.
finish_demo_run() {
  local done="$1.done"
  answer_dialog 'お待たせ致しました！' 1 "$done" || { echo "no completion box" >&2; return 1; }
  [ "$(cat "$done")" = 'サンプル物語 ～Ver 1.03～ への更新を終了しました。' ] ||
    { echo "completion text: $(cat "$done")" >&2; return 1; }
  pache_exe_wait
  [ "$pache_exe_exit" = 0 ] || { echo "exit code $pache_exe_exit" >&2; return 1; }
  local file
  for file in story.exe version.txt data/voice/voice01.dat; do
    cmp "$folder/$file" "$patch/$(basename "$file")" || return 1
  done
}
