#!/usr/bin/env bash
# Builds the release programs, pache and suk for any x86-64 Linux with
# glibc 2.34 or later (cmake/release.cmake), in build-release; prints that
# folder. Used by scripts/dist.sh and scripts/bench.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPACHE_RELEASE=ON \
  -DPACHE_TESTS=OFF >/dev/null
cmake --build build-release --target pache suk >/dev/null
echo "$PWD/build-release"
