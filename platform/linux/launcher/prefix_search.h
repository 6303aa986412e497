// Where players keep prefixes, and whether one holds the product that a
// patch is for. Everything here only reads: no Wine is started and no
// prefix is changed.
#pragma once

#include <string>
#include <vector>

namespace pache::linux {

struct PrefixCandidate {
  std::string directory;  // the prefix folder
  std::string place;      // "~/.wine", "Lutris", "Steam", "Bottles", "PlayOnLinux"
};

// Every folder under `home` that the usual places hold and that has a
// system.reg, each once (by its real path), in the order of the places;
// `searched` receives each place looked in, as a pattern.
std::vector<PrefixCandidate> ListPrefixCandidates(const std::string& home,
                                                  std::vector<std::string>& searched);

// The library folders that a Steam libraryfolders.vdf lists ("path" values).
std::vector<std::string> SteamLibraryFolders(const std::string& vdfText);

// True when the install check, run in the working directory over `prefix`,
// gets past the registry value and the title test: the prefix's registry
// holds the value that PACH.suk's DIR_REG= names, and the version file
// there begins with its title. Shows nothing.
bool HoldsProduct(const std::string& prefix);

}  // namespace pache::linux
