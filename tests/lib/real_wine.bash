# Real Wine for the end-to-end scripts, sourced after $build is set: one
# prefix made by `wineboot -i` per build tree (cached in $build/wine-template,
# or where PACHE_WINE_TEMPLATE says, so that build trees can share one; made
# once even when scripts run in parallel), copied for each case.
#
# Wine's helper processes (winedevice.exe, a persistent wineserver) outlive a
# `wine` call and keep every pipe they inherited open: their output always
# goes to a file or /dev/null, never to a pipe somebody reads to its end.

# Prints the template prefix's folder, making it first if needed.
real_wine_template() {
  local template="${PACHE_WINE_TEMPLATE:-$build/wine-template}"
  (
    flock 9
    if [ ! -f "$template/ready" ]; then
      rm -rf "$template"
      mkdir -p "$template"
      WINEPREFIX="$template/prefix" WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 \
        wineboot -i >"$template/wineboot.log" 2>&1 </dev/null
      WINEPREFIX="$template/prefix" wineserver -w
      touch "$template/ready"
    fi
  ) 9>"$template.lock"
  echo "$template/prefix"
}

# Copies the template to $1 (a new folder) as a prefix of its own.
real_wine_prefix() {
  local template
  template="$(real_wine_template)"
  cp -a "$template" "$1"
}

# Runs Wine's own tool for the prefix $WINEPREFIX in Japanese (ANSI code page
# 932), its output in a file: wine_run OUT wine reg query ...
wine_run() {
  local out="$1"
  shift
  WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 "$@" >"$out" 2>&1 </dev/null
}

# Ends the prefix's server and waits until it has gone.
wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Removes the server folder that Wine leaves behind for the prefix $1 once
# its server has ended (Debian's Wine: /tmp/<the folder named in the
# prefix's file wineserver>/server-<dev>-<ino>).
wine_remove_server_folder() {
  local prefix="$1"
  [ -f "$prefix/wineserver" ] || return 0
  local device inode
  device="$(stat -L -c %D "$prefix")"
  inode="$(printf %x "$(stat -L -c %i "$prefix")")"
  rm -rf "/tmp/$(cat "$prefix/wineserver")/server-$device-$inode"
}
