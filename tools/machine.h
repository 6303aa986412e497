// The machine the suk commands work on: the Linux platform over the Wine
// prefix that pache itself would choose.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/linux/launcher/prefix_choice.h"
#include "platform/platform.h"

namespace pache::suk {

class Machine {
 public:
  // Message boxes go to `messageBoxes` as "[caption] text" lines; what the
  // core finds goes to `causeLines` as pache's own English lines, when set.
  explicit Machine(std::FILE* messageBoxes = stdout, std::FILE* causeLines = nullptr);
  // A machine on no prefix at all, for a command that only reads a text:
  // no prefix is searched for.
  struct NoPrefix {};
  explicit Machine(NoPrefix);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Platform platform() const;
  const std::string& prefixDirectory() const;
  // How the prefix was chosen: as pache chooses it.
  const linux::PrefixChoice& prefixChoice() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// A path given on the command line as a DOS path in code page 932: a DOS
// path ("C:\Game", "C:/Game") as it stands, any other path through Z:, the
// drive of the host's root, relative to `base`. False when the path cannot
// be written in code page 932.
bool DosPathFromArgument(const std::string& argument, const std::string& base,
                         std::string& dosPath);

}  // namespace pache::suk
