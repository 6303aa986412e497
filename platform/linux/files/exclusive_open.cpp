#include "platform/linux/files/exclusive_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/linux/files/regular_file.h"

namespace pache::linux {

ExclusiveFile::~ExclusiveFile() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

bool ExclusiveFile::Open(const std::string& path, ShareMode share, Failure& why) {
  struct stat info;
  int fd = OpenRegularFile(path, info, why);
  if (fd < 0) return false;
  int operation = (share == ShareMode::None ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int locked;
  do {
    locked = flock(fd, operation);
  } while (locked != 0 && errno == EINTR);
  // Only another holder refuses the open. A file system that cannot lock
  // this way (NFS takes no exclusive lock on a file opened for reading)
  // leaves the file unshared rather than unreadable.
  if (locked != 0 && errno == EWOULDBLOCK) {
    why = HostFailure(Cause::ShareLocked, path);
    close(fd);
    return false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  info_ = info;
  path_ = path;
  return true;
}

bool ExclusiveFile::Writable() const {
  return fd_ >= 0 && faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace pache::linux
