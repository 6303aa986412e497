#include "platform/linux/files/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/linux/files/dos_attributes.h"
#include "platform/linux/files/exclusive_open.h"
#include "platform/linux/files/replacement_file.h"

namespace pache::linux {

namespace {

bool InWorkingDirectory(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat here, there;
  return stat(".", &here) == 0 && stat(folder.c_str(), &there) == 0 &&
         here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

}  // namespace

struct LinuxFileSystem::OpenFile {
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

FileHandle LinuxFileSystem::OpenForReading(const char* path) {
  HostPath resolved;
  if (path == nullptr || paths_.Resolve(path, resolved) != PathLookup::Found) return kNoFile;
  auto file = std::make_unique<OpenFile>();
  if (!file->file.Open(resolved.host, ShareMode::None)) return kNoFile;
  // A file read from the product (its version file, its log) is in a
  // folder where a killed run may have left files; the patch's own folder,
  // the working directory, never holds ours.
  if (!InWorkingDirectory(resolved.host)) RemoveLeftoversBeside(resolved.host);
  return Keep(std::move(file));
}

FileHandle LinuxFileSystem::CreateAlways(const char* path, std::uint32_t attributes) {
  HostPath target;
  if (path == nullptr) return kNoFile;
  PathLookup lookup = paths_.Resolve(path, target);
  if (lookup != PathLookup::Found && lookup != PathLookup::LastMissing) return kNoFile;
  auto file = std::make_unique<OpenFile>();
  file->attributes = attributes;
  file->mode = NewFileMode(target.name);
  if (lookup == PathLookup::Found) {
    std::uint32_t existing = 0;
    if (!ReadAttributes(target.host, target.name, existing) ||
        (existing & FILE_ATTRIBUTE_DIRECTORY) || (existing & FILE_ATTRIBUTE_READONLY))
      return kNoFile;
    // Windows refuses to overwrite a hidden or system file unless the
    // caller asks for those attributes again.
    std::uint32_t kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((existing & kept & ~attributes) != 0) return kNoFile;
    if (!file->file.Open(target.host, ShareMode::None) || !file->file.Writable()) return kNoFile;
    file->mode = file->file.Mode();
  }
  file->mode = ModeForReadOnly(file->mode, (attributes & FILE_ATTRIBUTE_READONLY) != 0);
  file->keepExplicit = target.name.size() > 1 && target.name[0] == '.';
  file->writing = std::make_unique<ReplacementFile>();
  if (!file->writing->Begin(target.host)) return kNoFile;
  return Keep(std::move(file));
}

std::uint32_t LinuxFileSystem::GetSize(FileHandle handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return INVALID_FILE_SIZE;
  struct stat info;
  int fd = file->writing ? file->writing->fd() : file->file.fd();
  if (fstat(fd, &info) != 0) return INVALID_FILE_SIZE;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_size) & 0xFFFFFFFFu);
}

std::uint32_t LinuxFileSystem::ReadFromStart(FileHandle handle, void* buffer, std::uint32_t size) {
  OpenFile* file = Find(handle);
  if (file == nullptr || file->writing || buffer == nullptr) return 0;
  std::uint32_t done = 0;
  while (done < size) {
    ssize_t got = pread(file->file.fd(), static_cast<char*>(buffer) + done, size - done, done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  return done;
}

bool LinuxFileSystem::Write(FileHandle handle, const void* bytes, std::uint32_t size) {
  OpenFile* file = Find(handle);
  if (file == nullptr || !file->writing || (bytes == nullptr && size > 0)) return false;
  const char* next = static_cast<const char*>(bytes);
  std::uint32_t left = size;
  while (left > 0) {
    ssize_t written = write(file->writing->fd(), next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      file->failed = true;
      return false;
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
    if (found == files_.end()) return false;
    file = std::move(found->second);
    files_.erase(found);
  }
  if (!file->writing) return true;
  if (file->failed) return false;  // the replacement is discarded with it
  return file->writing->Commit(file->mode, file->attributes, file->keepExplicit, nullptr);
}

bool LinuxFileSystem::SetAttributes(const char* path, std::uint32_t attributes) {
  HostPath resolved;
  if (path == nullptr || paths_.Resolve(path, resolved) != PathLookup::Found) return false;
  return ApplyAttributes(resolved.host, resolved.name, attributes);
}

bool LinuxFileSystem::CreateDirectory(const char* path) {
  HostPath resolved;
  if (path == nullptr || paths_.Resolve(path, resolved) != PathLookup::LastMissing) return false;
  if (mkdir(resolved.host.c_str(), 0777) != 0) return false;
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
  return FlushFolders(folders);
}

std::uint32_t LinuxFileSystem::GetCurrentDirectory(char* buffer, std::uint32_t size) {
  std::string current = paths_.CurrentDirectory();
  if (current.empty() || buffer == nullptr || current.size() >= size) return 0;
  std::memcpy(buffer, current.c_str(), current.size() + 1);
  return static_cast<std::uint32_t>(current.size());
}

// The path as found, its links followed, named back through the drives.
std::uint32_t LinuxFileSystem::GetFinalPath(const char* path, char* buffer, std::uint32_t size) {
  HostPath resolved;
  if (path == nullptr || paths_.Resolve(path, resolved) != PathLookup::Found) return 0;
  std::string final = paths_.FinalPath(resolved.host);
  if (final.empty()) return 0;
  if (buffer == nullptr || final.size() >= size) return static_cast<std::uint32_t>(final.size() + 1);
  std::memcpy(buffer, final.c_str(), final.size() + 1);
  return static_cast<std::uint32_t>(final.size());
}

}  // namespace pache::linux
