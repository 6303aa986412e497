// The Wine prefix that the tool works on: the one WINEPREFIX names, or,
// when it is unset, the one prefix of this user that holds the product.
#pragma once

#include <string>
#include <vector>

namespace pache::linux {

enum class PrefixOrigin {
  Environment,   // WINEPREFIX, used as it is
  Default,       // $HOME/.wine, as Wine chooses: nothing to search with
  Found,         // the only prefix found that holds the product
  NoneFound,     // no prefix holds it: $HOME/.wine, which the check refuses
  SeveralFound,  // more than one holds it: none is used
};

struct PrefixChoice {
  // Without a trailing slash. Empty (SeveralFound) is no prefix at all: the
  // host then has no registry and Z: as its only drive.
  std::string directory;
  PrefixOrigin origin = PrefixOrigin::Default;
  std::string foundIn;                // Found: the kind of place ("Lutris", ...)
  std::vector<std::string> searched;  // the places looked in, as patterns
  std::vector<std::string> holders;   // the prefixes that hold the product
};

// WINEPREFIX when set and not empty. Otherwise the prefixes of ~/.wine,
// Lutris, Steam, Bottles and PlayOnLinux are searched for the product that
// PACH.suk in the working directory names (prefix_search.h); without a
// PACH.suk there, $HOME/.wine.
PrefixChoice ChoosePrefix();

// The prefix and how it was chosen, for a line of text:
// "/home/me/.wine (WINEPREFIX)".
std::string DescribePrefix(const PrefixChoice& choice);

// Whether `folder` holds PACH.suk, in any case of its name, as the tool
// itself opens it.
bool HoldsDefinition(const std::string& folder);

// The user's home folder: HOME, else the password database's, else "/".
std::string HomeDirectory();

}  // namespace pache::linux
