// The two parts of a host path that the backend splits it into: the folder
// that holds a file, and the file's own name.
#pragma once

#include <string>

namespace pache::linux {

// The folder part of a host path ("." for a bare name, "/" for a name in
// the root).
std::string FolderOf(const std::string& path);

// The last component of a host path: "system.reg" of ".../system.reg".
std::string NameOf(const std::string& path);

}  // namespace pache::linux
