#!/usr/bin/env bash
# Makes the release file dist/pache-VERSION-linux-x86_64.tar.gz: pache and
# suk built for any x86-64 Linux with glibc 2.34 or later (build-release,
# -DPACHE_RELEASE=ON: the C++ runtime linked in, stripped), pache.exe
# (build-windows), both manual pages and the release README. Prints the
# file's path. Usage: scripts/dist.sh
set -euo pipefail
cd "$(dirname "$0")/.."

release="$(scripts/release_build.sh)"
cmake --preset windows >/dev/null
cmake --build --preset windows --target pache >/dev/null

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release/CMakeCache.txt")"
name="pache-$version-linux-x86_64"
stage="dist/$name"
rm -rf "$stage" "dist/$name.tar.gz"
mkdir -p "$stage"
cp "$release/pache" "$release/suk" build-windows/pache.exe docs/man/pache.1 docs/man/suk.1 "$stage/"
cp docs/release/README "$stage/README"
# The same bytes for the same files: no owner, times of the commit.
stamp="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
  -C dist -czf "dist/$name.tar.gz" "$name"
rm -rf "$stage"
echo "dist/$name.tar.gz"
