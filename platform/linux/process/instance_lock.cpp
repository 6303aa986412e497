#include "platform/linux/process/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/process/user_runtime_dir.h"

namespace pache::linux {

namespace {

// The process id that the holder of the lock file at `path` wrote into
// it; empty when none can be read.
std::string LockHolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  char text[32] = {};
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  return pid > 0 ? std::to_string(pid) : std::string();
}

LockTaken HeldElsewhere(const std::string& where, const std::string& lockFile, Failure& why) {
  why = HostFailure(Cause::HeldElsewhere, where);
  why.detail = LockHolder(lockFile);
  return LockTaken::HeldElsewhere;
}

// Opens a lock file that is no link, made by this user or the one that
// may write it. A pipe or any other file in its place is refused. Nobody
// else may even open it: a lock of theirs, a read lock included, would
// stop a run of the user's.
int OpenLockFile(const std::string& path, Failure& why) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = ErrnoFailure(errno, path);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = HostFailure(Cause::NotRegularFile, path);
    close(fd);
    return -1;
  }
  if ((info.st_mode & 077) != 0 && info.st_uid == geteuid()) (void)fchmod(fd, 0600);
  return fd;
}

}  // namespace

LockTaken TakeUserLock(const char* name, std::string& directory, Failure& why) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr) {
    why = HostFailure(Cause::InvalidName);
    return LockTaken::Failed;
  }
  if (!UserRuntimeDirectory(directory, why)) return LockTaken::Unavailable;
  std::string path = directory + "/" + name + ".lock";
  int fd = OpenLockFile(path, why);
  if (fd < 0) return LockTaken::Failed;
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return HeldElsewhere(path, path, why);
    why = ErrnoFailure(error, path);
    return LockTaken::Failed;
  }
  // The descriptor stays open, and the lock held, until the process ends.
  // A failed write only leaves the number out of a later copy's message.
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) [[maybe_unused]] ssize_t written = write(fd, pid.data(), pid.size());
  return LockTaken::Held;
}

LockTaken TakePrefixLock(const std::string& prefixDirectory, Failure& why) {
  struct stat folder {};
  if (prefixDirectory.empty() || stat(prefixDirectory.c_str(), &folder) != 0 ||
      !S_ISDIR(folder.st_mode)) {
    why = HostFailure(Cause::NoPrefix, prefixDirectory);
    return LockTaken::Unavailable;
  }
  std::string path = prefixDirectory + "/.pache.lock";
  int fd = OpenLockFile(path, why);
  if (fd < 0) {
    // A folder this user cannot write: no hive of it can be replaced by
    // this run either.
    bool unwritable = (why.error == EACCES || why.error == EROFS) &&
                      access(prefixDirectory.c_str(), W_OK) != 0;
    if (unwritable) why = HostFailure(Cause::FolderReadOnly, prefixDirectory, why.error);
    return unwritable ? LockTaken::Unavailable : LockTaken::Failed;
  }
  // A write lock, which needs a descriptor open for writing: a user who
  // may only read the prefix cannot take it. Owned by the open file, so
  // that no other open of the file in this process lets it go.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int locked = fcntl(fd, F_OFD_SETLK, &lock);
  if (locked != 0 && errno == EINVAL) locked = fcntl(fd, F_SETLK, &lock);
  if (locked != 0) {
    int error = errno;
    close(fd);
    if (error == EAGAIN || error == EACCES) return HeldElsewhere(prefixDirectory, path, why);
    why = ErrnoFailure(error, path);
    return LockTaken::Failed;
  }
  // The file stays, empty and unchanged, for the next run: removing it
  // would let a run that opened it just before lock a file nobody else
  // meets.
  return LockTaken::Held;
}

}  // namespace pache::linux
