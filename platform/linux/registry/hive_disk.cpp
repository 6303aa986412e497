#include "platform/linux/registry/hive_disk.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <cstdint>
#include <utility>

#include "platform/linux/files/replacement_file.h"

namespace pache::linux {

namespace {

// Maps the pages of a fresh buffer in one call: a hive of megabytes would
// otherwise fault them in one by one as it is filled, which costs more
// than reading it. A hint: where the kernel lacks it, they fault in as
// before.
void MapAhead(char* bytes, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bytes) + size) & ~(page - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

// Reads the regular file at `path` whole, up to kMaxHiveBytes. A file that
// grows while it is read is read on to its end, within the same bound.
bool ReadWholeFile(const std::string& path, std::string& content, Failure& why) {
  // Non-blocking, so that a pipe in the hive's place cannot hang the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = ErrnoFailure(errno, path);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    why = ErrnoFailure(errno, path);
  } else if (!S_ISREG(st.st_mode)) {
    why = HostFailure(S_ISDIR(st.st_mode) ? Cause::IsFolder : Cause::NotRegularFile, path);
  } else if (st.st_size > static_cast<off_t>(kMaxHiveBytes)) {
    why = HostFailure(Cause::TooLarge, path);
  } else {
    try {
      content.reserve(static_cast<std::size_t>(st.st_size) + 1);
      MapAhead(content.data(), content.capacity());
      content.resize(static_cast<std::size_t>(st.st_size));
      std::size_t done = 0;
      for (;;) {
        if (done == content.size()) {
          // Grown meanwhile (or at its end): read on, a chunk at a time.
          if (content.size() > kMaxHiveBytes) {
            why = HostFailure(Cause::TooLarge, path);
            break;
          }
          content.resize(content.size() + 65536);
        }
        ssize_t got = read(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          why = ErrnoFailure(errno, path);
          break;
        }
        if (got == 0) {
          content.resize(done);
          break;
        }
        done += static_cast<std::size_t>(got);
      }
    } catch (const std::bad_alloc&) {
      why = HostFailure(Cause::NoMemory, path);
    }
  }
  close(fd);
  if (why.cause == Cause::None) return true;
  content.clear();
  return false;
}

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
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return stamp;
}

bool LoadHiveFile(const std::string& path, HiveFile& hive, Failure& why) {
  std::string content;
  bool read = ReadWholeFile(path, content, why);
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
  if (error == 0) return true;
  why = ErrnoFailure(error, path);
  return false;
}

bool HiveWritable(const std::string& path, Failure& why) {
  struct stat target {};
  std::string file;
  if (stat(path.c_str(), &target) != 0 || !FileBehind(path, file)) {
    why = ErrnoFailure(errno, path);
    return false;
  }
  if (!S_ISREG(target.st_mode)) {
    why = HostFailure(Cause::NotRegularFile, path);
  } else if ((target.st_mode & 0222) == 0 || access(file.c_str(), W_OK) != 0) {
    why = HostFailure(Cause::HiveReadOnly, file, (target.st_mode & 0222) == 0 ? 0 : errno);
  } else if (access(FolderOf(file).c_str(), W_OK) != 0) {
    why = HostFailure(Cause::FolderReadOnly, FolderOf(file), errno);
  } else {
    return true;
  }
  return false;
}

}  // namespace pache::linux
