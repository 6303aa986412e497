#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/setup.sh [extra-package ...]
set -euo pipefail

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The desktop window system: GTK 3, the Japanese Gothic font that stands in
# for the menu's Windows font, and a virtual display with the tools its
# end-to-end test drives it with and reads its windows' texts with (the
# accessibility tree over a session bus, read from Python).
desktop=(libgtk-3-dev fonts-ipafont-gothic xvfb xauth xdotool imagemagick
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0)
# Real Wine, the reference for every claim about prefixes (64-bit and the
# 32-bit loader that pache.exe runs under), and the mingw-w64 cross compiler
# with POSIX threads that builds pache.exe, GoogleTest's sources that its
# cross-built tests compile, and `file` that tells what pache.exe is.
wine=(wine wine64 wine32:i386 g++-mingw-w64-i686-posix googletest file locales)
# The manual pages' test renders them as man(1) does.
manuals=(groff-base man-db)
# The release checks read what its programs need with readelf and objdump.
packages=(cmake g++ binutils ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  "${desktop[@]}" "${wine[@]}" "${manuals[@]}" "$@")

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture for 32-bit Wine"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# Wine takes its ANSI code page from the locale: 932 needs ja_JP.UTF-8.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "setup: generating the ja_JP.UTF-8 locale"
  "${sudo_cmd[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
