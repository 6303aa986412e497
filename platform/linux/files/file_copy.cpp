// CopyFileA with Windows semantics: a read-only or hidden target is refused
// and left untouched; the content goes to a temporary file beside the
// target, which takes the source's time and attributes and is then renamed
// into place. The content streams through the kernel (a reflink where the
// file system shares extents, else copy_file_range), never whole in memory,
// and goes on to the disk while it is copied.
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "platform/linux/files/dos_attributes.h"
#include "platform/linux/files/exclusive_open.h"
#include "platform/linux/files/file_system.h"
#include "platform/linux/files/replacement_file.h"

namespace pache::linux {

namespace {

constexpr std::size_t kChunk = 8 << 20;

// Starts the disk's writing of each chunk of the copy as soon as it is in
// the page cache, and waits for the chunk before it: the copying and the
// disk's work overlap, the flush before the rename finds little left to
// write, and at most two chunks wait in memory. Hints only: what they fail
// to do, the flush does.
class EarlyWriteback {
 public:
  explicit EarlyWriteback(int fd) : fd_(fd) {}

  void Copied(std::size_t bytes) {
    pending_ += bytes;
    if (pending_ >= kChunk) Start();
  }
  // The rest, started before the file's attributes are set and it is
  // flushed.
  void Finish() {
    if (pending_ > 0) Start();
  }

 private:
  void Start() {
    (void)sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(pending_),
                          SYNC_FILE_RANGE_WRITE);
    if (started_ > waited_)
      (void)sync_file_range(fd_, static_cast<off_t>(waited_), static_cast<off_t>(started_ - waited_),
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER);
    waited_ = started_;
    started_ += pending_;
    pending_ = 0;
  }

  int fd_;
  std::size_t waited_ = 0;   // written and waited for up to here
  std::size_t started_ = 0;  // writing started up to here
  std::size_t pending_ = 0;  // copied after that
};

// Plain reads and writes, for file systems that take neither shortcut.
bool StreamContent(int from, int to, EarlyWriteback& writeback) {
  std::vector<char> buffer(128 * 1024);
  while (true) {
    ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t put = 0; put < got;) {
      ssize_t written = write(to, buffer.data() + put, static_cast<std::size_t>(got - put));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      put += written;
    }
    writeback.Copied(static_cast<std::size_t>(got));
  }
}

bool CopyContent(int from, int to) {
  if (ioctl(to, FICLONE, from) == 0) return true;
  EarlyWriteback writeback(to);
  bool first = true;
  while (true) {
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
    if (copied > 0) {
      first = false;
      writeback.Copied(static_cast<std::size_t>(copied));
      continue;
    }
    if (copied == 0) {
      writeback.Finish();
      return true;
    }
    if (errno == EINTR) continue;
    // Not offered between these files: fall back while nothing was copied.
    bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                       errno == EOPNOTSUPP || errno == EBADF;
    if (!first || !unsupported || !StreamContent(from, to, writeback)) return false;
    writeback.Finish();
    return true;
  }
}

}  // namespace

bool LinuxFileSystem::CopyFile(const char* sourcePath, const char* targetPath, bool failIfExists) {
  HostPath source, target;
  if (sourcePath == nullptr || targetPath == nullptr ||
      paths_.Resolve(sourcePath, source) != PathLookup::Found)
    return false;
  PathLookup lookup = paths_.Resolve(targetPath, target);
  if (lookup != PathLookup::Found && lookup != PathLookup::LastMissing) return false;

  ExclusiveFile from;
  std::uint32_t attributes = 0;
  if (!from.Open(source.host, ShareMode::Read) ||
      !ReadAttributes(source.host, source.name, attributes))
    return false;

  ExclusiveFile held;  // the old target, kept from other openers until replaced
  mode_t mode = NewFileMode(target.name);
  if (lookup == PathLookup::Found) {
    std::uint32_t existing = 0;
    if (failIfExists || !ReadAttributes(target.host, target.name, existing) ||
        (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY)))
      return false;
    if (!held.Open(target.host, ShareMode::None) || !held.Writable()) return false;
    // A file copied onto itself is in use by the copy.
    if (held.Info().st_dev == from.Info().st_dev && held.Info().st_ino == from.Info().st_ino)
      return false;
    mode = held.Mode();
  }
  mode = ModeForReadOnly(mode, (attributes & FILE_ATTRIBUTE_READONLY) != 0);

  ReplacementFile replacement;
  if (!replacement.Begin(target.host) || !CopyContent(from.fd(), replacement.fd())) return false;
  const struct timespec times[2] = {from.Info().st_atim, from.Info().st_mtim};
  bool keepExplicit = target.name.size() > 1 && target.name[0] == '.';
  // The folder is flushed with the others by FlushCopies: one journal
  // commit per copy (the file's own flush) instead of two. Until then a
  // power cut can only undo the rename, which leaves the old file.
  if (!replacement.Commit(mode, attributes, keepExplicit, times, FolderFlush::Later)) return false;
  FlushLater(replacement.Folder());
  return true;
}

}  // namespace pache::linux
