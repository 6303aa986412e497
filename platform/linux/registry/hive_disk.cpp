/*
 * Reads, stamps and replaces hive files through plain POSIX calls. LoadHiveFile reads a bounded
 * regular file and hands it to HiveFile for parsing. WriteHiveFile checks that the target is a
 * regular file, streams the new text into a ReplacementFile started at that path, and commits it
 * with the target's permission bits. The file-scope fault hook is consulted by every write, so a
 * test that sets it affects each later call.
 */
#include "platform/linux/registry/hive_disk.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/linux/files/host_path.h"
#include "platform/linux/files/regular_file.h"
#include "platform/linux/files/replacement_file.h"

namespace pache::linux {

namespace {

// Null unless set through SetHiveWriteFault.
HiveWriteFault writeFault = nullptr;

bool Fails(const char* step) { return writeFault != nullptr && writeFault(step); }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A failure injected halfway, after some bytes went out.
    if (Fails("write") && bytes.size() > 1) {
      (void)write(fd, bytes.data(), bytes.size() / 2);
      errno = ENOSPC;
      return false;
    }
    // A write cut by a signal (EINTR) is retried, and a short write loops on the rest. A write of
    // zero bytes sets ENOSPC, so the caller always has an errno to report.
    ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// The file that `path` names, its symbolic links followed.
bool FileBehind(const std::string& path, std::string& file) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return false;
  file = resolved;
  return true;
}

}  // namespace

DiskStamp StampOf(const std::string& path) {
  DiskStamp stamp;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    // Seconds and nanoseconds in one count: 2 s and 5 ns give 2000000005.
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return stamp;
}

bool LoadHiveFile(const std::string& path, HiveFile& hive, Failure& why) {
  std::string content;
  bool read = ReadRegularFile(path, kMaxHiveBytes, content, why);
  // Parsing even after a failed read leaves the hive empty and invalid. NotAHive replaces `why`
  // only when the read itself succeeded, so a read failure keeps its own cause.
  hive.Parse(std::move(content));
  if (read && !hive.Valid()) why = HostFailure(Cause::NotAHive, path);
  return hive.Valid();
}

void SetHiveWriteFault(HiveWriteFault fault) { writeFault = fault; }

bool WriteHiveFile(const std::string& path, std::string_view content, Failure& why) {
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) {
    why = ErrnoFailure(errno, path);
    return false;
  }
  if (!S_ISREG(target.st_mode)) {
    why = HostFailure(Cause::NotRegularFile, path);
    return false;
  }
  ReplacementFile replacement;
  if (!replacement.Begin(path)) {
    why = ErrnoFailure(errno, replacement.Folder());
    return false;
  }
  // A failure injected before the commit stands for the disk's own.
  int error = !WriteAll(replacement.fd(), content) ? errno
              : Fails("commit")                    ? EIO
              : !replacement.Commit(target.st_mode & 07777, 0, false, nullptr) ? errno
                                                                                 : 0;
  // `error` holds the errno of the first step that failed; it is 0 only when the write, the
  // injected step and the commit all passed.
  if (error == 0) return true;
  why = ErrnoFailure(error, path);
  return false;
}

bool HiveWritable(const std::string& path, Failure& why) {
  struct stat target {};
  std::string file;
  // stat follows links, and FileBehind names the link's target, so the checks below look at the
  // real file and the folder that holds it.
  if (stat(path.c_str(), &target) != 0 || !FileBehind(path, file)) {
    why = ErrnoFailure(errno, path);
    return false;
  }
  if (!S_ISREG(target.st_mode)) {
    why = HostFailure(Cause::NotRegularFile, path);
  } else if ((target.st_mode & 0222) == 0 || access(file.c_str(), W_OK) != 0) {
    // errno goes along only when access failed; with no write bit at all, 0 is passed.
    why = HostFailure(Cause::HiveReadOnly, file, (target.st_mode & 0222) == 0 ? 0 : errno);
  } else if (access(FolderOf(file).c_str(), W_OK) != 0) {
    why = HostFailure(Cause::FolderReadOnly, FolderOf(file), errno);
  } else {
    return true;
  }
  return false;
}

}  // namespace pache::linux
