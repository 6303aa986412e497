#include "platform/linux/files/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <utility>

#include "platform/linux/files/dos_attributes.h"
#include "platform/linux/files/exclusive_open.h"
#include "platform/linux/files/file_copy.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/files/replacement_file.h"

namespace pache::linux {

namespace {

bool InWorkingDirectory(const std::string& path) {
  struct stat here, there;
  return stat(".", &here) == 0 && stat(FolderOf(path).c_str(), &there) == 0 &&
         here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

}  // namespace

struct LinuxFileSystem::OpenFile {
  std::string dosPath;                       // as opened, and its host path: for what a
  std::string host;                          // failure tells
  ExclusiveFile file;                        // reading: the file; writing: the old target, held
  std::unique_ptr<ReplacementFile> writing;  // set for a file made by CreateAlways
  std::uint32_t attributes = 0;
  mode_t mode = 0;
  bool keepExplicit = false;
  bool failed = false;  // a write failed: the new content is never put in place
};

LinuxFileSystem::LinuxFileSystem(std::string prefixDirectory) : paths_(std::move(prefixDirectory)) {
  StartupUmask();
}

LinuxFileSystem::~LinuxFileSystem() = default;

FileHandle LinuxFileSystem::Keep(std::unique_ptr<OpenFile> file) {
  std::lock_guard<std::mutex> lock(mutex_);
  FileHandle handle = nextHandle_++;
  files_[handle] = std::move(file);
  return handle;
}

LinuxFileSystem::OpenFile* LinuxFileSystem::Find(FileHandle file) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = files_.find(file);
  return found == files_.end() ? nullptr : found->second.get();
}

namespace {

// Records why `call` failed on the DOS path `path`; false, to be returned.
bool Refuse(const char* call, const char* path, Failure failure) {
  failure.subject = path != nullptr ? path : "";
  return RecordFailure(call, std::move(failure));
}

// The same for a call that opens a file.
FileHandle RefuseOpen(const char* call, const char* path, Failure failure) {
  Refuse(call, path, std::move(failure));
  return kNoFile;
}

// Where the DOS path `path` leads; no path names nothing.
PathLookup Lookup(const DosPaths& paths, const char* path, HostPath& found) {
  return path != nullptr ? paths.Resolve(path, found) : PathLookup::InvalidName;
}

}  // namespace

FileHandle LinuxFileSystem::OpenForReading(const char* path) {
  constexpr char kCall[] = "CreateFile (reading)";
  HostPath resolved;
  PathLookup lookup = Lookup(paths_, path, resolved);
  if (lookup != PathLookup::Found) return RefuseOpen(kCall, path, LookupFailure(lookup, resolved));
  auto file = std::make_unique<OpenFile>();
  Failure why;
  if (!file->file.Open(resolved.host, ShareMode::None, why)) return RefuseOpen(kCall, path, why);
  // The core reads a file whole into one block of at most 2^31 - 1 bytes:
  // a larger one (a sparse giant in the version file's place) is none of
  // the product's texts.
  if (file->file.Info().st_size > INT32_MAX)
    return RefuseOpen(kCall, path, HostFailure(Cause::TooLarge, resolved.host));
  // A file read from the product (its version file, its log) is in a
  // folder where a killed run may have left files; the patch's own folder,
  // the working directory, never holds ours.
  if (!InWorkingDirectory(resolved.host)) RemoveLeftoversBeside(resolved.host);
  file->dosPath = path;
  file->host = resolved.host;
  return Keep(std::move(file));
}

FileHandle LinuxFileSystem::CreateAlways(const char* path, std::uint32_t attributes) {
  constexpr char kCall[] = "CreateFile (writing)";
  HostPath target;
  PathLookup lookup = Lookup(paths_, path, target);
  if (lookup != PathLookup::Found && lookup != PathLookup::LastMissing)
    return RefuseOpen(kCall, path, LookupFailure(lookup, target));
  auto file = std::make_unique<OpenFile>();
  file->attributes = attributes;
  file->mode = NewFileMode(target.name);
  if (lookup == PathLookup::Found) {
    Failure why;
    const std::uint32_t notAskedAgain = (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~attributes;
    if (!HoldExistingTarget(target, notAskedAgain, nullptr, file->file, why))
      return RefuseOpen(kCall, path, why);
    file->mode = file->file.Mode();
  }
  file->mode = ModeForReadOnly(file->mode, (attributes & FILE_ATTRIBUTE_READONLY) != 0);
  file->keepExplicit = IsDotName(target.name);
  file->writing = std::make_unique<ReplacementFile>();
  file->dosPath = path;
  file->host = target.host;
  if (!file->writing->Begin(target.host))
    return RefuseOpen(kCall, path, ErrnoFailure(errno, FolderOf(target.host)));
  return Keep(std::move(file));
}

std::uint32_t LinuxFileSystem::GetSize(FileHandle handle) {
  OpenFile* file = Find(handle);
  struct stat info;
  if (file == nullptr) {
    RecordFailure("GetFileSize", HostFailure(Cause::BadHandle));
    return INVALID_FILE_SIZE;
  }
  if (fstat(file->writing ? file->writing->fd() : file->file.fd(), &info) != 0) {
    Refuse("GetFileSize", file->dosPath.c_str(), ErrnoFailure(errno, file->host));
    return INVALID_FILE_SIZE;
  }
  // A size that 32 bits cannot hold is no size at all, never its low part.
  if (static_cast<std::uint64_t>(info.st_size) >= INVALID_FILE_SIZE) {
    Refuse("GetFileSize", file->dosPath.c_str(), HostFailure(Cause::TooLarge, file->host));
    return INVALID_FILE_SIZE;
  }
  return static_cast<std::uint32_t>(info.st_size);
}

std::uint32_t LinuxFileSystem::ReadFromStart(FileHandle handle, void* buffer, std::uint32_t size) {
  constexpr char kCall[] = "ReadFile";
  OpenFile* file = Find(handle);
  if (file == nullptr || file->writing || buffer == nullptr) {
    RecordFailure(kCall, HostFailure(Cause::BadHandle));
    return 0;
  }
  std::uint32_t done = 0;
  while (done < size) {
    ssize_t got = pread(file->file.fd(), static_cast<char*>(buffer) + done, size - done, done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      Refuse(kCall, file->dosPath.c_str(),
             got < 0 ? ErrnoFailure(errno, file->host) : HostFailure(Cause::Shrank, file->host));
      break;
    }
    done += static_cast<std::uint32_t>(got);
  }
  return done;
}

bool LinuxFileSystem::Write(FileHandle handle, const void* bytes, std::uint32_t size) {
  constexpr char kCall[] = "WriteFile";
  OpenFile* file = Find(handle);
  if (file == nullptr || !file->writing || (bytes == nullptr && size > 0)) {
    // A refused write, as any failed one, keeps the file from being put in
    // place (a file being read has nothing to put).
    if (file != nullptr) file->failed = true;
    return RecordFailure(kCall, HostFailure(Cause::BadHandle));
  }
  const char* next = static_cast<const char*>(bytes);
  std::uint32_t left = size;
  while (left > 0) {
    ssize_t written = write(file->writing->fd(), next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      file->failed = true;
      return Refuse(kCall, file->dosPath.c_str(),
                    ErrnoFailure(written < 0 ? errno : ENOSPC, file->host));
    }
    next += written;
    left -= static_cast<std::uint32_t>(written);
  }
  return true;
}

bool LinuxFileSystem::Close(FileHandle handle) {
  std::unique_ptr<OpenFile> file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = files_.find(handle);
    if (found == files_.end()) return RecordFailure("CloseHandle", HostFailure(Cause::BadHandle));
    file = std::move(found->second);
    files_.erase(found);
  }
  if (!file->writing) return true;
  // After a failed write the new content is discarded with the handle; the
  // write's own failure stays the one told.
  if (file->failed) return false;
  if (!file->writing->Commit(file->mode, file->attributes, file->keepExplicit, nullptr))
    return Refuse("CloseHandle", file->dosPath.c_str(), ErrnoFailure(errno, file->host));
  return true;
}

bool LinuxFileSystem::CopyFile(const char* source, const char* target, bool failIfExists) {
  constexpr char kCall[] = "CopyFile";
  CopyEnds ends;
  Failure why;
  std::string folder;
  if (source == nullptr || target == nullptr)
    return RecordFailure(kCall, HostFailure(Cause::InvalidName));
  if (!OpenCopy(paths_, source, target, failIfExists, ends, why)) return RecordFailure(kCall, why);
  if (!CompleteCopy(ends, folder, why)) return Refuse(kCall, target, why);
  FlushLater(folder);
  return true;
}

bool LinuxFileSystem::SetAttributes(const char* path, std::uint32_t attributes) {
  constexpr char kCall[] = "SetFileAttributes";
  HostPath resolved;
  PathLookup lookup = Lookup(paths_, path, resolved);
  if (lookup != PathLookup::Found) return Refuse(kCall, path, LookupFailure(lookup, resolved));
  if (!ApplyAttributes(resolved.host, resolved.name, attributes))
    return Refuse(kCall, path, ErrnoFailure(errno, resolved.host));
  return true;
}

bool LinuxFileSystem::CreateDirectory(const char* path) {
  constexpr char kCall[] = "CreateDirectory";
  HostPath resolved;
  PathLookup lookup = Lookup(paths_, path, resolved);
  if (lookup != PathLookup::LastMissing) return Refuse(kCall, path, LookupFailure(lookup, resolved));
  if (mkdir(resolved.host.c_str(), 0777) != 0)
    return Refuse(kCall, path, ErrnoFailure(errno, resolved.host));
  FlushLater(FolderOf(resolved.host));
  return true;
}

void LinuxFileSystem::FlushLater(std::string folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  unflushedFolders_.insert(std::move(folder));
}

bool LinuxFileSystem::FlushCopies() {
  std::set<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folders.swap(unflushedFolders_);
  }
  std::string unflushed;
  if (!FlushFolders(folders, unflushed))
    return RecordFailure("FlushCopies", ErrnoFailure(errno, unflushed));
  return true;
}

std::uint32_t LinuxFileSystem::GetCurrentDirectory(char* buffer, std::uint32_t size) {
  constexpr char kCall[] = "GetCurrentDirectory";
  std::string current = paths_.CurrentDirectory();
  if (current.empty()) {
    RecordFailure(kCall, ErrnoFailure(errno, "."));
    return 0;
  }
  if (buffer == nullptr || current.size() >= size) {
    Failure tooSmall = HostFailure(Cause::BufferTooSmall);
    tooSmall.detail = std::to_string(current.size() + 1);
    RecordFailure(kCall, tooSmall);
    return 0;
  }
  std::memcpy(buffer, current.c_str(), current.size() + 1);
  return static_cast<std::uint32_t>(current.size());
}

// The path as found, its links followed, named back through the drives.
std::uint32_t LinuxFileSystem::GetFinalPath(const char* path, char* buffer, std::uint32_t size) {
  constexpr char kCall[] = "GetFinalPathNameByHandle";
  HostPath resolved;
  PathLookup lookup = Lookup(paths_, path, resolved);
  if (lookup != PathLookup::Found) {
    Refuse(kCall, path, LookupFailure(lookup, resolved));
    return 0;
  }
  std::string final = paths_.FinalPath(resolved.host);
  if (final.empty()) {
    Refuse(kCall, path, ErrnoFailure(errno, resolved.host));
    return 0;
  }
  if (buffer == nullptr || final.size() >= size) {
    Failure tooSmall = HostFailure(Cause::BufferTooSmall, resolved.host);
    tooSmall.detail = std::to_string(final.size() + 1);
    Refuse(kCall, path, tooSmall);
    return static_cast<std::uint32_t>(final.size() + 1);
  }
  std::memcpy(buffer, final.c_str(), final.size() + 1);
  return static_cast<std::uint32_t>(final.size());
}

}  // namespace pache::linux
