#!/usr/bin/env bash
# Runs every benchmark and prints the table that BENCHMARKS.md keeps: the
# copy phase against cp then sync, the install log update against a raw
# read and write with the same flushes, the hive rewrite against a copy,
# start to menu on a prefix made by wineboot against `wc -l` of its
# system.reg, and the peak memory of a whole run. Each figure is measured
# against its baseline in the same run; whole runs are those of the release
# pache (scripts/release_build.sh), as players get it. Usage:
# scripts/bench.sh [BUILD_DIR] (default: build; it holds the benchmarks)
set -euo pipefail
# A lock folder of its own: a pache that runs meanwhile for this user would
# turn every run away.
source "$(dirname "$0")/../tests/lib/own_lock_folders.bash"
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
scripts/setup.sh time
cmake --build "$build" --target suk copy_phase_bench log_update_bench process_bench \
  hive_load_bench >/dev/null
release="$(scripts/release_build.sh)"
[ -f bench/hive_rewrite_bench.cpp ] && cmake --build "$build" --target hive_rewrite_bench >/dev/null
work="$(mktemp -d)"
wine_prefix=""
cleanup() {
  if [ -n "$wine_prefix" ] && [ -d "$wine_prefix" ]; then
    WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$wine_prefix" wineserver -w 2>/dev/null || true
    # Debian's Wine leaves the prefix's server folder behind; this one is ours.
    if [ -f "$wine_prefix/wineserver" ]; then
      local server
      server="server-$(stat -L -c %D "$wine_prefix")-$(printf %x "$(stat -L -c %i "$wine_prefix")")"
      rm -rf "${TMPDIR:-/tmp}/$(cat "$wine_prefix/wineserver")/$server" "/tmp/$(cat "$wine_prefix/wineserver")/$server"
    fi
  fi
  rm -rf "$work"
}
trap cleanup EXIT
rows=()
row() { rows+=("$(printf '| %s | %s | %s | %s |' "$@")"); }
# met MEASURED LIMIT: "met" or "missed"
met() { awk -v m="$1" -v l="$2" 'BEGIN {print (m + 0 <= l + 0) ? "met" : "missed"}'; }

copy_row() {  # files, MB per file, target ratio to cp + sync
  echo "== copy phase ($1 files of $2 MB)"
  "$build/bench/copy_phase_bench" "$1" "$2" | tee "$work/copy"
  local synced worker cp_sync
  synced=$(sed -n 's/^worker \/ (cp + sync) = \([0-9.]*\).*/\1/p' "$work/copy")
  worker=$(awk '/copy worker/ {print $5}' "$work/copy")
  cp_sync=$(awk '/cp -r, then sync/ {print $5}' "$work/copy")
  row "copy phase, no pauses, $1 files of $2 MB" "$worker s" \
    "${synced}× \`cp -r\` then \`sync\` ($cp_sync s); $(sed -n 's/.*worker \/ cp = \([0-9.]*\).*/\1/p' "$work/copy")× \`cp -r\`" \
    "≤ $3× ($(met "$synced" "$3"))"
}
copy_row 300 1 1.3
copy_row 4 192 1.1

echo "== install log update (100,000 entries)"
"$build/bench/log_update_bench" --benchmark_color=false | sed "s/\x1b\[[0-9;]*m//g" | tee "$work/log"
ratio=$(sed -n 's/^log update \/ raw read+write = \([0-9.]*\).*/\1/p' "$work/log")
row "install log update, 100,000 entries" \
  "$(awk '/^UpdateLog: median/ {print $3 " ms (CPU " $6 " ms)"}' "$work/log")" \
  "${ratio}× raw read + write with the same flushes ($(awk '/^RawReadWrite: median/ {print $3 " ms, CPU " $6 " ms"}' "$work/log"))" \
  "≤ 1.5× ($(met "$ratio" 1.5))"

if [ -x "$build/bench/hive_rewrite_bench" ]; then
  echo "== hive rewrite"
  "$build/bench/hive_rewrite_bench" --benchmark_color=false | sed "s/\x1b\[[0-9;]*m//g" | tee "$work/hive"
  ratio=$(sed -n 's/^rewrite \/ copy = \([0-9.]*\).*/\1/p' "$work/hive")
  row "hive rewrite, one value of 30 MB" "$(awk '/RewriteValue.*median/ {print $2 " " $3}' "$work/hive")" \
    "${ratio}× copy" "≤ 2× ($(met "$ratio" 2))"
fi

echo "== start to menu, headless, on a prefix made by wineboot"
# The template prefix of the real-Wine tests, made once per build tree,
# copied, with the product's key added by Wine's own reg.
source tests/lib/real_wine.bash
wine_prefix="$work/wine"
real_wine_prefix "$wine_prefix"
export WINEPREFIX="$wine_prefix"
mkdir -p "$wine_prefix/drive_c/Game" "$wine_prefix/drive_c/Patch" "$work/run"
for value in 'InstallDir C:\Game\' 'Version 1.0'; do
  wine_run "$work/reg.out" timeout 120 wine reg add 'HKLM\Software\Maker\Game' /reg:32 \
    /v "${value%% *}" /d "${value#* }" /f
done
wine_stop
printf 'Game\r\n1.0\r\n' >"$wine_prefix/drive_c/Game/ver.txt"
printf '%s\r\n' 'TITOL=Game' 'VERSION=1.1' 'VERSION_TXT=ver.txt' 'DIR_REG=2SOFTWARE\Maker\Game-InstallDir' \
  '<COPY>' 'ver.txt=ver.txt' '<COPY>' >"$work/def"
"$build/suk" encode "$work/def" "$wine_prefix/drive_c/Patch/PACH.suk"
hive="$wine_prefix/system.reg"
(cd "$wine_prefix/drive_c/Patch" &&
  XDG_RUNTIME_DIR="$work/run" PACHE_UI=headless PACHE_MENU=quit "$release/pache" >"$work/menu.out" 2>&1 </dev/null) || true
if grep -q '更新開始' "$work/menu.out"; then
  # Each run ends at the menu (quit), so its whole time bounds the time from
  # exec to the menu prompt from above.
  (cd "$wine_prefix/drive_c/Patch" && XDG_RUNTIME_DIR="$work/run" PACHE_UI=headless PACHE_MENU=quit \
    "$build/bench/process_bench" 40 -- "$release/pache" -- wc -l "$hive") | tee "$work/start"
  # The menu's prompt is its first output; after it the run pauses on
  # purpose (5 ms per message of the menu) and ends.
  ratio=$(sed -n 's/^command to its first output: .* \/ baseline = \([0-9.]*\).*/\1/p' "$work/start")
  prompt=$(awk '/^command to its first output/ {print $7}' "$work/start")
  wall=$(awk '/^command:/ {print $3}' "$work/start")
  cpu=$(awk '/^command:/ {print $6}' "$work/start")
  row "start to menu, headless, \`wineboot\` prefix (system.reg $(($(stat -c %s "$hive") / 1024)) KB)" \
    "$prompt ms wall to the prompt ($wall ms to the end), $cpu ms CPU" \
    "${ratio}× \`wc -l\` of system.reg ($(awk '/^baseline:/ {print $3 " ms wall, " $6 " ms CPU"}' "$work/start"))" \
    "≤ 3× ($(met "$ratio" 3)); ≤ 10 ms CPU ($(met "$cpu" 10))"
  # Of that, the registry: the hive read and the product's key found, in a
  # process of its own.
  "$build/bench/process_bench" 30 -- "$build/bench/hive_load_bench" "$wine_prefix" 'SOFTWARE\Maker\Game' \
    -- wc -l "$hive" | tee "$work/hive-load"
  row "of that: the hive read and the product's key found, a process of its own" \
    "$(awk '/^command:/ {print $3 " ms wall, " $6 " ms CPU"}' "$work/hive-load")" \
    "$(sed -n 's/^command \/ baseline = \([0-9.]*\).*/\1/p' "$work/hive-load")× \`wc -l\`" "(part of the row above)"
else
  echo "the run did not reach the menu: $(cat "$work/menu.out")"
  row "start to menu, headless" "not reached" "$(head -c 80 "$work/menu.out" | tr '\n' ' ')" "≤ 3× \`wc -l\`"
fi
unset WINEPREFIX

# A prefix with the product installed and a patch of ten files; its install
# log holds 100,000 entries.
prefix="$work/prefix"
mkdir -p "$prefix/drive_c/Game/an" "$prefix/drive_c/Patch" "$prefix/dosdevices" "$work/run"
ln -s ../drive_c "$prefix/dosdevices/c:"
printf 'WINE REGISTRY Version 2\n\n#arch=win32\n\n[Software\\\\Maker\\\\Game] 1714564800\n"InstallDir"="C:\\\\Game\\\\"\n"Version"="1.0"\n' \
  >"$prefix/system.reg"
printf 'Game\r\n1.0\r\n' >"$prefix/drive_c/Game/ver.txt"
lines=()
for i in $(seq 1 10); do
  head -c 1048576 /dev/urandom >"$prefix/drive_c/Patch/f$i.dat"
  lines+=("f$i.dat=f$i.dat")
done
printf '%s\r\n' 'TITOL=Game' 'VERSION=1.1' 'VERSION_TXT=ver.txt' 'DIR_REG=2SOFTWARE\Maker\Game-InstallDir' \
  '<COPY>' "${lines[@]}" '<COPY>' '<REG>' '2SOFTWARE\Maker\Game-Version=1.1' '<REG>' >"$work/def"
"$build/suk" encode "$work/def" "$prefix/drive_c/Patch/PACH.suk"
for i in $(seq 1 100000); do printf 'C:\\Game\\data\\old%06d.dat\n\n' "$i"; done >"$work/log"
printf '<END>\n\n' >>"$work/log"
"$build/suk" encode "$work/log" "$prefix/drive_c/Game/an/CP_Data.suk"
export WINEPREFIX="$prefix" XDG_RUNTIME_DIR="$work/run" PACHE_UI=headless
unset PACHE_ACP

echo "== peak memory of a whole run"
cd "$prefix/drive_c/Patch"
definition=$(stat -c %s "$prefix/drive_c/Patch/PACH.suk")
log=$(stat -c %s "$prefix/drive_c/Game/an/CP_Data.suk")
PACHE_MENU=start /usr/bin/time -v "$release/pache" >"$work/run.out" 2>"$work/time" </dev/null
peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
budget_kb=$(((definition + log) / 1024 + 16384))
grep -q '1.1' "$work/run.out" && note="whole run" || note="run ended early: $(head -c 60 "$work/run.out" | tr '\n' ' ')"
echo "peak $peak_kb KB; definition $definition B, log $log B; budget $budget_kb KB ($note)"
row "peak memory of a run" "$((peak_kb / 1024)) MB" \
  "$(awk -v p="$peak_kb" -v b="$budget_kb" 'BEGIN {printf "%.2f× budget of %.1f MB", p / b, b / 1024}') ($note)" \
  "≤ definition + log + 16 MB ($(met "$peak_kb" "$budget_kb"))"

echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1);" \
  "/tmp on $(df -T /tmp | awk 'NR == 2 {print $2}'), work dir on $(df -T "$build" | awk 'NR == 2 {print $2}');" \
  "kernel $(uname -r); $(date -u +%Y-%m-%d); load average at the end$(uptime | sed 's/.*load average//')"
echo
echo "| Benchmark | Measured | Against its baseline | Target |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
