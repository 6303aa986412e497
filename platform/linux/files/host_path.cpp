/*
 * Splits a host path at its last slash into folder and name.
 */
#include "platform/linux/files/host_path.h"

namespace pache::linux {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A name in the root keeps "/" as its folder.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace pache::linux
