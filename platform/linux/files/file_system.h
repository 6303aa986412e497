// The file calls over a Wine prefix: DOS paths resolved through its drives,
// Windows sharing and attribute rules, and crash-safe replacement of every
// file that is written or copied.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/linux/files/dos_path.h"
#include "platform/platform.h"

namespace pache::linux {

class LinuxFileSystem : public FileSystem {
 public:
  explicit LinuxFileSystem(std::string prefixDirectory);
  ~LinuxFileSystem() override;

  FileHandle OpenForReading(const char* path) override;
  FileHandle CreateAlways(const char* path, std::uint32_t attributes) override;
  std::uint32_t GetSize(FileHandle file) override;
  std::uint32_t ReadFromStart(FileHandle file, void* buffer, std::uint32_t size) override;
  bool Write(FileHandle file, const void* bytes, std::uint32_t size) override;
  bool Close(FileHandle file) override;
  bool CopyFile(const char* source, const char* target, bool failIfExists) override;
  bool FlushCopies() override;
  bool SetAttributes(const char* path, std::uint32_t attributes) override;
  bool CreateDirectory(const char* path) override;
  std::uint32_t GetCurrentDirectory(char* buffer, std::uint32_t size) override;
  std::uint32_t GetFinalPath(const char* path, char* buffer, std::uint32_t size) override;

 private:
  struct OpenFile;

  FileHandle Keep(std::unique_ptr<OpenFile> file);
  OpenFile* Find(FileHandle file);
  // A folder whose new entries FlushCopies is to flush.
  void FlushLater(std::string folder);

  DosPaths paths_;
  std::mutex mutex_;  // guards the table: the worker and the main thread both open files
  std::map<FileHandle, std::unique_ptr<OpenFile>> files_;
  FileHandle nextHandle_ = 1;
  // Folders renamed or created in since the last FlushCopies: flushed once
  // each then, not after every copy (guarded by mutex_ too).
  std::set<std::string> unflushedFolders_;
};

}  // namespace pache::linux
