# The release programs (scripts/dist.sh, -DPACHE_RELEASE=ON): pache and suk
# that run on any x86-64 Linux with glibc 2.34 or later and need nothing
# else: the C++ runtime linked in, code that nothing calls dropped, symbols
# stripped. GTK is opened at run time, never linked.
if(NOT PACHE_RELEASE)
  set(PACHE_RELEASE_SOURCES)
  return()
endif()
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed -s)
# Linked into each program, so that the unwinder finds it first.
set(PACHE_RELEASE_SOURCES ${PROJECT_SOURCE_DIR}/platform/linux/release/find_object.c)

# For the release checks (tests/release/release_check.sh): an exception
# thrown and caught in a program linked as the release programs are.
add_executable(unwind_check ${PROJECT_SOURCE_DIR}/tests/release/unwind_check.cpp ${PACHE_RELEASE_SOURCES})
