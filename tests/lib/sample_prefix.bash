# A hand-made prefix holding the product "Sample Story" 1.02, for the
# end-to-end scripts: sample_prefix DIR makes the prefix DIR with drives C:
# and Z:, the product in C:\Games\Sample (version file, story.exe, install
# log) registered in HKLM\Software\Sample\Game; sample_patch DIR makes a
# patch folder whose PACH.suk brings it to 1.03 (needs $suk).

sample_prefix() {
  local prefix="$1" game="$1/drive_c/Games/Sample"
  mkdir -p "$prefix/dosdevices" "$game/an"
  ln -s ../drive_c "$prefix/dosdevices/c:"
  ln -s / "$prefix/dosdevices/z:"
  {
    printf 'WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n'
    printf '[Software\\\\Sample\\\\Game] 1714564800\n#time=1da9bbf17cd3687\n'
    printf '"InstallDir"="C:\\\\Games\\\\Sample\\\\"\n"Version"="1.02"\n'
  } >"$prefix/system.reg"
  printf 'WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n' >"$prefix/user.reg"
  printf 'WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\.Default\n\n#arch=win32\n' >"$prefix/userdef.reg"
  printf 'Sample Story\r\n1.02\r\n' >"$game/version.txt"
  printf 'old program' >"$game/story.exe"
  # An empty list of installed files: the end marker alone, scrambled.
  printf '<END>\n\n' | "$suk" encode - "$game/an/CP_Data.suk"
}

# sample_patch DIR [LINE...]: the patch folder DIR; the lines, when given,
# replace the definition (each stored with CR LF).
sample_patch() {
  local patch="$1"
  shift
  mkdir -p "$patch"
  printf 'new program' >"$patch/story.exe"
  if [ $# -eq 0 ]; then
    set -- 'TITOL=Sample Story' 'VERSION=1.03' 'VERSION_TXT=version.txt' \
      'DIR_REG=2SOFTWARE\Sample\Game-InstallDir' '<COPY>' 'story.exe=story.exe' '<COPY>' \
      '<REG>' '2SOFTWARE\Sample\Game-Version=1.03' '<REG>'
  fi
  printf '%s\r\n' "$@" | "$suk" encode - "$patch/PACH.suk"
}
