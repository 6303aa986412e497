// Files through the ANSI API. Each method calls the function that the
// boundary names; CreateAlways adds the commit at close that the boundary
// promises (see there).
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/platform.h"

namespace pache::win32 {

class Win32FileSystem : public FileSystem {
 public:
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
  // A file made by CreateAlways: written under a temporary name beside its
  // target until Close puts it in place.
  struct Replacement {
    std::string target;
    std::string temporary;
    // The target, held open until the commit (HANDLE; none when new).
    void* heldTarget = nullptr;
    std::uint32_t attributes = 0;
    bool writeFailed = false;
  };
  // Removes the temporary files that a killed run left in `folder`, the
  // first time the folder is met (mutex_ held).
  void RemoveLeftoversIn(const std::string& folder);

  std::mutex mutex_;
  std::map<FileHandle, Replacement> replacements_;
  std::set<std::string> sweptFolders_;
};

}  // namespace pache::win32
