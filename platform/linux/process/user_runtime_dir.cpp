#include "platform/linux/process/user_runtime_dir.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pache::linux {

namespace {

// A folder of this user alone: no link, the user's, closed to others.
bool Private(const std::string& folder, Failure& why) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    why = ErrnoFailure(errno, folder);
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    why = HostFailure(Cause::NoPermission, folder);
    why.detail = "not a private folder of this user";
    return false;
  }
  return true;
}

}  // namespace

bool UserRuntimeDirectory(std::string& directory, Failure& why) {
  const std::string user = std::to_string(geteuid());
  // The login session's folder: made by the system for this user alone.
  std::string session = "/run/user/" + user;
  Failure ignored;
  if (Private(session, ignored)) {
    directory = session;
    return true;
  }
  // In the shared /tmp, only a folder that this user made and nobody else
  // can enter is trusted.
  std::string folder = "/tmp/pache-" + user;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = ErrnoFailure(errno, folder);
    return false;
  }
  if (!Private(folder, why)) return false;
  directory = folder;
  return true;
}

}  // namespace pache::linux
