#include "platform/linux/process/user_runtime_dir.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pache::linux {

bool UserRuntimeDirectory(std::string& directory) {
  std::string folder = "/tmp/pache-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // In the shared /tmp, only a folder that this user made and nobody else
  // can enter is trusted.
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0)
    return false;
  directory = folder;
  return true;
}

}  // namespace pache::linux
