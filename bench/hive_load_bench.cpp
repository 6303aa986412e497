// The registry's part of the program's start before the menu: the
// prefix's system.reg read, and the product's key looked for as a 32-bit
// program's walk finds it, in a process of its own. Timed whole by
// process_bench against `wc -l` of the same file.
//
// Run: build/bench/process_bench 30 -- build/bench/hive_load_bench PREFIX SUBKEY -- wc -l
// PREFIX/system.reg, SUBKEY as 'SOFTWARE\Maker\Game'.
#include "platform/linux/registry/hive_text.h"
#include "platform/linux/registry/registry_view.h"

int main(int argc, char** argv) {
  using namespace pache::linux;
  if (argc != 3) return 2;
  RegistryView view(argv[1]);
  std::u16string subkey(argv[2], argv[2] + std::char_traits<char>::length(argv[2]));
  WalkResult walk = view.Walk(KeyPlace{kMachineHive, HiveFile::kRoot}, {}, SplitKeyPath(subkey),
                              view.Win64());
  return walk.found && walk.missing.empty() ? 0 : 1;
}
