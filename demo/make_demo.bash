# The demo, made with a given suk (sourced from the repository's root):
# demo_product PREFIX SUK installs the product of demo/product in a Wine
# prefix of its own (drives C: and Z:, the install log, the registry
# value); demo_patch FOLDER SUK makes the patch folder of demo/patch.

# Text files of the product are code page 932 with CR LF line ends.
demo_to_cp932() { sed 's/\r$//; s/$/\r/' "$1" | iconv -f UTF-8 -t CP932; }

demo_product() {
  local prefix="$1" suk="$2" file hive
  local install="$prefix/drive_c/Program Files/SampleStory"
  mkdir -p "$prefix/dosdevices" "$install/an"
  ln -s ../drive_c "$prefix/dosdevices/c:"
  ln -s / "$prefix/dosdevices/z:"
  cp -R demo/product/. "$install/"
  demo_to_cp932 demo/product/version.txt >"$install/version.txt"
  {
    for file in story.exe 'data\scenario.dat' version.txt; do
      printf 'C:\\Program Files\\SampleStory\\%s\n\n' "$file"
    done
    printf '<END>\n\n'
  } | "$suk" encode - "$install/an/CP_Data.suk"
  cat >"$prefix/system.reg" <<'HIVE'
WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win32

[Software\\SampleMaker\\SampleStory] 1765400000
"InstallDir"="C:\\Program Files\\SampleStory"
"Version"="1.02"
HIVE
  for hive in user.reg userdef.reg; do
    printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\n\n#arch=win32\n' \
      >"$prefix/$hive"
  done
}

demo_patch() {
  local patch="$1" suk="$2"
  mkdir -p "$patch"
  "$suk" build demo/patch/PACH.txt "$patch/PACH.suk"
  cp demo/patch/files/* "$patch/"
  demo_to_cp932 demo/patch/files/version.txt >"$patch/version.txt"
}
