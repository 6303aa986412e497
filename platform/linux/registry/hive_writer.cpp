/*
 * Puts a new hive text in place by writing it to a ReplacementFile and committing it with the old
 * file's permission bits, and tells whether a hive may be opened for writing. A test hook,
 * writeFault, can make the "write" or "commit" step fail.
 */
#include "platform/linux/registry/hive_writer.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/files/replacement_file.h"

namespace pache::linux {

namespace {

HiveWriteFault writeFault = nullptr;

bool Fails(const char* step) { return writeFault != nullptr && writeFault(step); }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A failure injected halfway, after some bytes went out.
    if (Fails("write") && bytes.size() > 1) {
      (void)write(fd, bytes.data(), bytes.size() / 2);
      return false;
    }
    ssize_t done = write(fd, bytes.data(), bytes.size());
    // Interrupted writes are retried; a write of zero bytes counts as failure so the loop cannot
    // spin.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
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

void SetHiveWriteFault(HiveWriteFault fault) { writeFault = fault; }

bool WriteHiveFile(const std::string& path, std::string_view content) {
  struct stat target {};
  // stat follows symbolic links, so a link to a regular file passes; a missing file or a folder is
  // refused before any new file is made.
  if (stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
  ReplacementFile replacement;
  return replacement.Begin(path) && WriteAll(replacement.fd(), content) && !Fails("commit") &&
         replacement.Commit(target.st_mode & 07777, 0, false, nullptr);
}

bool HiveWritable(const std::string& path) {
  struct stat target {};
  std::string file;
  if (stat(path.c_str(), &target) != 0 || !FileBehind(path, file)) return false;
  if (!S_ISREG(target.st_mode) || (target.st_mode & 0222) == 0) return false;
  // Both access checks use the resolved file, so the folder checked is that of the link's target.
  return access(file.c_str(), W_OK) == 0 && access(FolderOf(file).c_str(), W_OK) == 0;
}

}  // namespace pache::linux
