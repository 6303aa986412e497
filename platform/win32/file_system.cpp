#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)
#include "platform/win32/file_system.h"

namespace pache::win32 {

namespace {

FileHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// The folder part of an ANSI path, walked by characters so that a
// double-byte character whose second byte is 0x5C is never taken for a
// backslash. "." when the path names no folder.
std::string FolderOf(const char* path) {
  const char* end = nullptr;
  for (const char* p = path; *p != '\0'; p = CharNextA(p)) {
    if (*p == '\\' || *p == '/') end = p;
  }
  if (end == nullptr) return ".";
  // A drive root keeps its backslash ("C:\").
  if (end == path + 2 && path[1] == ':') ++end;
  return std::string(path, static_cast<std::size_t>(end - path));
}

// CREATE_ALWAYS's refusal of a hidden or system file that the new
// attributes do not keep hidden or system.
bool HiddenOrSystemWouldBeLost(const char* path, std::uint32_t attributes) {
  DWORD existing = GetFileAttributesA(path);
  return existing != INVALID_FILE_ATTRIBUTES &&
         (existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~attributes) != 0;
}

}  // namespace

FileHandle Win32FileSystem::OpenForReading(const char* path) {
  return FromHandle(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The new content goes to a temporary file in the target's folder
// (GetTempFileNameA); Close flushes it, gives it its attributes and moves it
// over the target (MoveFileExA), so that a failed or cut-short write leaves
// the old file whole. Until then the target is held open for writing with
// no sharing but reading, so that it is refused to others as CREATE_ALWAYS
// would have it; that open also refuses what CREATE_ALWAYS refuses (a
// folder, a read-only file, a file in use), and the hidden and system
// rule is checked beside it.
FileHandle Win32FileSystem::CreateAlways(const char* path, std::uint32_t attributes) {
  HANDLE target = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) return kNoFile;
  char temporary[MAX_PATH];
  FileHandle file = kNoFile;
  if (!(target != INVALID_HANDLE_VALUE && HiddenOrSystemWouldBeLost(path, attributes)) &&
      GetTempFileNameA(FolderOf(path).c_str(), "pch", 0, temporary) != 0) {
    file = FromHandle(CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file == kNoFile) DeleteFileA(temporary);
  }
  if (file == kNoFile) {
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    return kNoFile;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  replacements_[file] =
      Replacement{path, temporary, target == INVALID_HANDLE_VALUE ? nullptr : target, attributes, false};
  return file;
}

std::uint32_t Win32FileSystem::GetSize(FileHandle file) {
  return GetFileSize(ToHandle(file), nullptr);
}

std::uint32_t Win32FileSystem::ReadFromStart(FileHandle file, void* buffer, std::uint32_t size) {
  if (SetFilePointer(ToHandle(file), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return 0;
  DWORD read = 0;
  if (!ReadFile(ToHandle(file), buffer, size, &read, nullptr)) return 0;
  return read;
}

bool Win32FileSystem::Write(FileHandle file, const void* bytes, std::uint32_t size) {
  DWORD written = 0;
  bool whole = WriteFile(ToHandle(file), bytes, size, &written, nullptr) && written == size;
  if (!whole) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = replacements_.find(file);
    if (found != replacements_.end()) found->second.writeFailed = true;
  }
  return whole;
}

bool Win32FileSystem::Close(FileHandle file) {
  Replacement replacement;
  bool replacing = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = replacements_.find(file);
    if (found != replacements_.end()) {
      replacement = std::move(found->second);
      replacements_.erase(found);
      replacing = true;
    }
  }
  if (!replacing) return CloseHandle(ToHandle(file)) != 0;

  const char* temporary = replacement.temporary.c_str();
  bool committed = !replacement.writeFailed && FlushFileBuffers(ToHandle(file));
  committed = CloseHandle(ToHandle(file)) && committed;
  if (replacement.heldTarget != nullptr) CloseHandle(replacement.heldTarget);
  committed = committed && SetFileAttributesA(temporary, replacement.attributes) &&
              MoveFileExA(temporary, replacement.target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!committed) {
    SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temporary);
  }
  return committed;
}

bool Win32FileSystem::CopyFile(const char* source, const char* target, bool failIfExists) {
  return CopyFileA(source, target, failIfExists) != 0;
}

// Nothing is flushed (see the boundary): false says so.
bool Win32FileSystem::FlushCopies() { return false; }

bool Win32FileSystem::SetAttributes(const char* path, std::uint32_t attributes) {
  return SetFileAttributesA(path, attributes) != 0;
}

bool Win32FileSystem::CreateDirectory(const char* path) {
  return CreateDirectoryA(path, nullptr) != 0;
}

std::uint32_t Win32FileSystem::GetCurrentDirectory(char* buffer, std::uint32_t size) {
  // GetCurrentDirectoryA answers the size it needs when the buffer is too
  // small; the boundary answers 0 then.
  DWORD length = GetCurrentDirectoryA(size, buffer);
  return length < size ? length : 0;
}

}  // namespace pache::win32
