#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the plain
# build, the Windows program with its tests under 32-bit Wine, the release
# file with its checks (libraries and glibc versions its programs need,
# headless without GTK, the GTK menu on a virtual display), the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer, and a short run of every fuzz
# target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
# Every build tree's real-Wine cases copy one wineboot prefix.
export PACHE_WINE_TEMPLATE="$PWD/build/wine-template"

echo "== plain build"
cmake -S . -B build -G Ninja
cmake --build build

echo "== pache.exe, cross-built; the core's unit tests and the contract cases under Wine"
cmake --preset windows
cmake --build --preset windows
ctest --test-dir build-windows --output-on-failure -j "$jobs"

# The end-to-end tests include pache.exe under Wine beside the Linux pache.
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the release file (scripts/dist.sh), unpacked and checked as a player gets it"
tarball="$(scripts/dist.sh)"
tests/release/release_check.sh "$tarball"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DPACHE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer: the unit and Linux suites, whole"
# The copy worker beside the frame loop, the message queue and the window
# systems called across threads, the Linux backend's threads and instance channel:
# every suite of both, so that no test that starts a thread is left out,
# except the GTK window system's own suite and its rows of the window system
# contract: GTK, GLib and fontconfig are not built with the sanitizer, and
# their own threads show as races there.
cmake -S . -B build-tsan -G Ninja -DPACHE_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-tsan --target unit_tests linux_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -E '^(e2e\.|GtkWindowSystemTest\.|WindowSystems/WindowSystemContract\.Holds/gtk_)'

echo "== short fuzz runs"
scripts/fuzz.sh "${PACHE_FUZZ_SECONDS:-15}"
