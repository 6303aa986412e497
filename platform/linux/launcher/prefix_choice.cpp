/*
 * Decides which Wine prefix the run works on, and says how it was chosen. WINEPREFIX wins
 * outright. Otherwise $HOME/.wine is kept unless the working folder holds PACH.suk; in that case
 * each candidate from the prefix search is checked for the product, and the number of holders
 * decides. Because HoldsDefinition looks at ".", ChoosePrefix depends on the working directory
 * that the command line set.
 */
#include "platform/linux/launcher/prefix_choice.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/linux/launcher/prefix_search.h"

namespace pache::linux {

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool HoldsDefinition(const std::string& folder) {
  std::error_code error;
  // With the error_code form, a missing or unreadable folder yields no entries, and so false,
  // instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    // Only an eight-character name can be "pach.suk", so others are skipped before lowering.
    if (name.size() != 8) continue;
    std::string lower;
    // Only ASCII 'A' to 'Z' are lowered, by adding 32; "PACH.SUK" and "Pach.Suk" both match.
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == "pach.suk") return true;
  }
  return false;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* entry = getpwuid(getuid());
    // When getpwuid finds no entry, the home is "/".
    home = entry != nullptr ? entry->pw_dir : "/";
  }
  return home;
}

PrefixChoice ChoosePrefix() {
  PrefixChoice choice;
  if (const char* value = std::getenv("WINEPREFIX"); value != nullptr && *value != '\0') {
    choice.directory = WithoutTrailingSlash(value);
    choice.origin = PrefixOrigin::Environment;
    return choice;
  }
  std::string home = HomeDirectory();
  choice.directory = WithoutTrailingSlash(home + "/.wine");
  // Without PACH.suk here there is no product to look for: the origin stays Default with
  // $HOME/.wine.
  if (!HoldsDefinition(".")) return choice;

  for (const PrefixCandidate& candidate : ListPrefixCandidates(home, choice.searched)) {
    if (!HoldsProduct(candidate.directory)) continue;
    choice.holders.push_back(candidate.directory);
    // Overwritten for each holder, so it only names the place when there is exactly one; with
    // several it is cleared below.
    choice.foundIn = candidate.place;
  }
  if (choice.holders.size() == 1) {
    choice.origin = PrefixOrigin::Found;
    choice.directory = choice.holders.front();
  } else if (choice.holders.empty()) {
    // The directory stays $HOME/.wine, so the later check runs there and refuses it.
    choice.origin = PrefixOrigin::NoneFound;
  } else {
    // Never a guess: the user says which.
    choice.origin = PrefixOrigin::SeveralFound;
    choice.directory.clear();
    choice.foundIn.clear();
  }
  return choice;
}

std::string DescribePrefix(const PrefixChoice& choice) {
  switch (choice.origin) {
    case PrefixOrigin::Environment:
      return choice.directory + " (WINEPREFIX)";
    case PrefixOrigin::Default:
      return choice.directory + " (WINEPREFIX unset: the default)";
    case PrefixOrigin::Found:
      return choice.directory + " (WINEPREFIX unset: the only prefix that holds the product, " +
             "found in " + choice.foundIn + ")";
    case PrefixOrigin::NoneFound:
      return choice.directory + " (WINEPREFIX unset: no prefix holds the product)";
    case PrefixOrigin::SeveralFound:
      return "none (WINEPREFIX unset: " + std::to_string(choice.holders.size()) +
             " prefixes hold the product)";
  }
  // Reached only for a value outside the enumerators.
  return choice.directory;
}

}  // namespace pache::linux
