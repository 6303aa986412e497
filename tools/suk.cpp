// suk: the patch author's command-line tool. Picks the command by its first
// argument and hands it the rest.
#include <cstring>
#include <iostream>
#include <string>

#include "tools/commands.h"
#include "tools/format_reference.h"
#include "tools/io.h"

int main(int argc, char** argv) {
  using namespace pache::suk;
  // With no command, prints an error and a hint, then exits with kExitErrors.
  if (argc < 2) {
    PrintError("no command given");
    std::cerr << "Try 'suk --help'.\n";
    return kExitErrors;
  }
  const char* name = argv[1];
  // Must come before the check at 29, which would otherwise show general help for "help format".
  if (std::strcmp(name, "help") == 0 && argc == 3 && std::strcmp(argv[2], "format") == 0) {
    std::cout << kPatchFormatReference;
    return kExitClean;
  }
  // Any other topic, or more than one word after "help", is refused rather than showing general
  // help.
  if (std::strcmp(name, "help") == 0 && argc > 2) {
    PrintError(std::string("no help on '") + argv[2] + "'");
    std::cerr << "Try 'suk help' or 'suk help format'.\n";
    return kExitErrors;
  }
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
      std::strcmp(name, "help") == 0) {
    PrintHelp();
    return kExitClean;
  }
  for (const Command& command : Commands()) {
    // Names are compared exactly, and the first matching command runs.
    if (std::strcmp(command.name, name) != 0) continue;
    Arguments arguments(argv + 2, argv + argc);
    // A "--help" anywhere among the arguments prints that command's usage instead of running it,
    // so no command ever receives it.
    for (const std::string& argument : arguments) {
      if (argument == "--help") {
        std::cout << "usage: suk " << command.name << ' ' << command.usage << "\n  "
                  << command.summary << '\n';
        return kExitClean;
      }
    }
    return command.run(arguments);
  }
  PrintError(std::string("unknown command '") + name + "'");
  std::cerr << "Try 'suk --help'.\n";
  return kExitErrors;
}
