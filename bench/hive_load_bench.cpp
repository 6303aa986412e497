// One load of a hive file, as the program's start makes it before the menu:
// read and indexed, in a process of its own. Timed whole by process_bench
// against `wc -l` of the same file.
//
// Run: build/bench/process_bench 30 -- build/bench/hive_load_bench HIVE -- wc -l HIVE
#include "platform/linux/registry/hive_disk.h"
#include "platform/linux/registry/hive_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  pache::linux::HiveFile hive;
  pache::linux::Failure ignored;
  return LoadHiveFile(argv[1], hive, ignored) ? 0 : 1;
}
