#include "platform/linux/registry/hive_disk.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool ReadWholeFile(const std::string& path, std::string& content) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    content.reserve(static_cast<std::size_t>(st.st_size));
    MapAhead(content.data(), content.capacity());
    content.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < content.size()) {
      ssize_t got = read(fd, content.data() + done, content.size() - done);
      if (got < 0) {
        ok = false;
      } else if (got == 0) {
        content.resize(done);  // shrank meanwhile
      } else {
        done += static_cast<std::size_t>(got);
      }
    }
    // Grown meanwhile: read the rest too.
    char chunk[65536];
    for (ssize_t got; ok && (got = read(fd, chunk, sizeof chunk)) != 0;) {
      if (got < 0) ok = false;
      else content.append(chunk, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  if (!ok) content.clear();
  return ok;
}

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

void LoadHiveFile(const std::string& path, HiveFile& hive) {
  std::string content;
  if (!ReadWholeFile(path, content)) content.clear();
  hive.Parse(std::move(content));
}

void SetHiveWriteFault(HiveWriteFault fault) { writeFault = fault; }

bool WriteHiveFile(const std::string& path, std::string_view content) {
  struct stat target {};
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
  return access(file.c_str(), W_OK) == 0 && access(FolderOf(file).c_str(), W_OK) == 0;
}

}  // namespace pache::linux
