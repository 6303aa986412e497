#include "platform/linux/files/regular_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

namespace pache::linux {

namespace {

// What a file that grows while it is read is read on by; the text has room
// for one such read from the start, so that the last read, which finds the
// end, does not move the whole text to a larger buffer.
constexpr std::size_t kReadChunk = 65536;

// Maps the pages of a fresh buffer in one call: a file of megabytes would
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

}  // namespace

int OpenRegularFile(const std::string& path, struct stat& info, Failure& why) {
  // Non-blocking, so that a pipe in the file's place cannot hang the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = ErrnoFailure(errno, path);
    return -1;
  }
  if (fstat(fd, &info) != 0) {
    why = ErrnoFailure(errno, path);
  } else if (!S_ISREG(info.st_mode)) {
    why = HostFailure(S_ISDIR(info.st_mode) ? Cause::IsFolder : Cause::NotRegularFile, path);
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content,
                     Failure& why) {
  content.clear();
  struct stat st {};
  int fd = OpenRegularFile(path, st, why);
  if (fd < 0) return false;
  Failure failed;
  if (st.st_size > static_cast<off_t>(maxBytes)) {
    failed = HostFailure(Cause::TooLarge, path);
  } else {
    try {
      content.reserve(static_cast<std::size_t>(st.st_size) + kReadChunk);
      MapAhead(content.data(), content.capacity());
      content.resize(static_cast<std::size_t>(st.st_size));
      std::size_t done = 0;
      for (;;) {
        if (done == content.size()) {
          // Grown meanwhile (or at its end): read on, a chunk at a time.
          if (content.size() > maxBytes) {
            failed = HostFailure(Cause::TooLarge, path);
            break;
          }
          content.resize(std::min(content.size() + kReadChunk, maxBytes + 1));
        }
        ssize_t got = read(fd, content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          failed = ErrnoFailure(errno, path);
          break;
        }
        if (got == 0) {
          content.resize(done);
          break;
        }
        done += static_cast<std::size_t>(got);
      }
    } catch (const std::bad_alloc&) {
      failed = HostFailure(Cause::NoMemory, path);
    }
  }
  close(fd);
  if (failed.cause == Cause::None) return true;
  why = std::move(failed);
  content.clear();
  return false;
}

}  // namespace pache::linux
