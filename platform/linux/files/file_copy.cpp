// The content of a copy streams through the kernel (a reflink where the
// file system shares extents, else copy_file_range), never whole in memory,
// and goes on to the disk while it is copied.
#include "platform/linux/files/file_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/linux/files/dos_attributes.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/files/replacement_file.h"
#include "platform/win32.h"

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

bool HoldExistingTarget(const HostPath& target, std::uint32_t refusedBits,
                        const ExclusiveFile* source, ExclusiveFile& held, Failure& why) {
  const std::string& host = target.host;
  std::uint32_t existing = 0;
  struct stat info {};
  if (!ReadAttributes(host, target.name, existing)) {
    why = ErrnoFailure(errno, host);
  } else if (existing & FILE_ATTRIBUTE_DIRECTORY) {
    why = HostFailure(Cause::IsFolder, host);
  } else if (existing & FILE_ATTRIBUTE_READONLY) {
    why = HostFailure(Cause::ReadOnly, host);
  } else if (existing & refusedBits) {
    why = HostFailure(Cause::Hidden, host);
  } else if (source != nullptr && stat(host.c_str(), &info) == 0 &&
             info.st_dev == source->Info().st_dev && info.st_ino == source->Info().st_ino) {
    // A file copied onto itself is in use by the copy (whose own open of
    // the source would otherwise be taken for another program's).
    why = HostFailure(Cause::SameFile, host);
  } else if (!held.Open(host, ShareMode::None, why)) {
    // `why` says who holds it.
  } else if (!held.Writable()) {
    why = HostFailure(Cause::NoPermission, host);
  } else {
    return true;
  }
  return false;
}

bool OpenCopy(const DosPaths& paths, std::string_view source, std::string_view target,
              bool failIfExists, CopyEnds& ends, Failure& why) {
  auto refuse = [&](Failure failure, std::string_view subject) {
    why = std::move(failure);
    why.subject = subject;
    return false;
  };
  PathLookup lookup = paths.Resolve(source, ends.source);
  if (lookup != PathLookup::Found) return refuse(LookupFailure(lookup, ends.source), source);
  if (!ends.from.Open(ends.source.host, ShareMode::Read, why)) return refuse(why, source);
  if (!ReadAttributes(ends.source.host, ends.source.name, ends.attributes))
    return refuse(ErrnoFailure(errno, ends.source.host), source);

  lookup = paths.Resolve(target, ends.target);
  if (lookup != PathLookup::Found && lookup != PathLookup::LastMissing)
    return refuse(LookupFailure(lookup, ends.target), target);
  const std::string& host = ends.target.host;
  ends.mode = NewFileMode(ends.target.name);
  if (lookup == PathLookup::Found) {
    if (failIfExists) return refuse(HostFailure(Cause::Exists, host), target);
    // A hidden target is refused whatever the source's bits.
    if (!HoldExistingTarget(ends.target, FILE_ATTRIBUTE_HIDDEN, &ends.from, ends.held, why))
      return refuse(why, target);
    ends.mode = ends.held.Mode();
  }
  // A source larger than the room left beside the target (a sparse giant
  // among the patch's files) could only fill the disk: refused at once.
  struct statvfs room {};
  if (statvfs(FolderOf(host).c_str(), &room) == 0 &&
      static_cast<std::uint64_t>(ends.from.Info().st_size) >
          static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize) {
    Failure full = HostFailure(Cause::DiskFull, host, ENOSPC);
    full.detail = std::to_string(ends.from.Info().st_size);
    return refuse(full, target);
  }
  ends.mode = ModeForReadOnly(ends.mode, (ends.attributes & FILE_ATTRIBUTE_READONLY) != 0);
  return true;
}

bool CompleteCopy(CopyEnds& ends, std::string& folder, Failure& why) {
  ReplacementFile replacement;
  if (!replacement.Begin(ends.target.host) || !CopyContent(ends.from.fd(), replacement.fd())) {
    why = ErrnoFailure(errno, ends.target.host);
    return false;
  }
  const struct timespec times[2] = {ends.from.Info().st_atim, ends.from.Info().st_mtim};
  bool keepExplicit = IsDotName(ends.target.name);
  // The folder is flushed with the others by FlushCopies: one journal
  // commit per copy (the file's own flush) instead of two. Until then a
  // power cut can only undo the rename, which leaves the old file.
  if (!replacement.Commit(ends.mode, ends.attributes, keepExplicit, times, FolderFlush::Later)) {
    why = ErrnoFailure(errno, ends.target.host);
    return false;
  }
  folder = replacement.Folder();
  return true;
}

}  // namespace pache::linux
