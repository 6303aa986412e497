#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)
#include "platform/win32/file_system.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace pache::win32 {

namespace {

// A temporary file of ours: ".pache-" and four hexadecimal digits. Its 11
// bytes are no more than the install log's own name, "CP_Data.suk", so it
// fits wherever the log's path fits; GetTempFileNameA would refuse the
// folder of a log whose path only just fits (over MAX_PATH - 14 bytes).
constexpr char kTemporaryStart[] = ".pache-";
constexpr std::size_t kTemporaryStartLength = sizeof kTemporaryStart - 1;
constexpr std::size_t kTemporaryDigits = 4;

bool IsTemporaryName(const char* name) {
  if (std::strlen(name) != kTemporaryStartLength + kTemporaryDigits ||
      std::strncmp(name, kTemporaryStart, kTemporaryStartLength) != 0)
    return false;
  for (const char* digit = name + kTemporaryStartLength; *digit != '\0'; ++digit)
    if (!std::isxdigit(static_cast<unsigned char>(*digit))) return false;
  return true;
}

std::string InFolder(const std::string& folder, const char* name) {
  return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// Creates a temporary file of ours in `folder`, trying the names in turn
// from a place that differs from run to run. INVALID_HANDLE_VALUE when none
// can be made.
HANDLE CreateTemporary(const std::string& folder, std::string& path) {
  static std::atomic<std::uint32_t> next{GetTickCount() ^ (GetCurrentProcessId() << 4)};
  constexpr std::uint32_t kNames = 0x10000;  // four hexadecimal digits
  for (std::uint32_t tried = 0; tried < kNames; ++tried) {
    char name[sizeof kTemporaryStart + kTemporaryDigits];
    std::snprintf(name, sizeof name, "%s%04X", kTemporaryStart,
                  static_cast<unsigned>(next++ % kNames));
    std::string candidate = InFolder(folder, name);
    HANDLE file = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      path = candidate;
      return file;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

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

// The new content goes to a temporary file of ours in the target's folder
// (CreateTemporary); Close flushes it, gives it its attributes and moves it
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
  FileHandle file = kNoFile;
  if (!(target != INVALID_HANDLE_VALUE && HiddenOrSystemWouldBeLost(path, attributes))) {
    // Made and recorded under one lock, so that no sweep takes it for a
    // leftover.
    std::lock_guard<std::mutex> lock(mutex_);
    std::string folder = FolderOf(path);
    RemoveLeftoversIn(folder);
    std::string temporary;
    file = FromHandle(CreateTemporary(folder, temporary));
    if (file != kNoFile) {
      replacements_[file] = Replacement{path, temporary,
                                        target == INVALID_HANDLE_VALUE ? nullptr : target,
                                        attributes, false};
    }
  }
  if (file == kNoFile && target != INVALID_HANDLE_VALUE) CloseHandle(target);
  return file;
}

// Only this program makes such names, and only the run that holds the
// single-instance lock writes files (the core creates none before it has
// it): what is not one of this process's own is a killed run's. A commit
// cut short may have left it hidden or read-only.
void Win32FileSystem::RemoveLeftoversIn(const std::string& folder) {
  if (!sweptFolders_.insert(folder).second) return;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(InFolder(folder, ".pache-*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsTemporaryName(entry.cFileName) ||
        (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
      continue;
    bool ours = false;
    for (const auto& [handle, replacement] : replacements_) {
      const std::string& temporary = replacement.temporary;
      std::size_t length = std::strlen(entry.cFileName);
      ours = ours || (temporary.size() > length &&
                      temporary.compare(temporary.size() - length, length, entry.cFileName) == 0);
    }
    if (ours) continue;
    std::string leftover = InFolder(folder, entry.cFileName);
    SetFileAttributesA(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(leftover.c_str());
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

std::uint32_t Win32FileSystem::GetSize(FileHandle file) {
  // GetFileSize with no high part gives the low 32 bits of a larger file:
  // such a size is no size at all, never its low part.
  LARGE_INTEGER size;
  if (!GetFileSizeEx(ToHandle(file), &size)) return INVALID_FILE_SIZE;
  if (size.QuadPart >= static_cast<LONGLONG>(INVALID_FILE_SIZE)) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return INVALID_FILE_SIZE;
  }
  return static_cast<std::uint32_t>(size.QuadPart);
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
  // As CREATE_ALWAYS gives them: the attributes asked for, and archive.
  DWORD attributes = (replacement.attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_ARCHIVE;
  committed = committed && SetFileAttributesA(temporary, attributes) &&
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

// GetFinalPathNameByHandleA answers "\\?\C:\..." or "\\?\UNC\server\...":
// the first is given as "C:\...", the second as "\\server\...".
std::uint32_t Win32FileSystem::GetFinalPath(const char* path, char* buffer, std::uint32_t size) {
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::string final(MAX_PATH, '\0');
  DWORD length = GetFinalPathNameByHandleA(file, final.data(), static_cast<DWORD>(final.size()), kFlags);
  if (length >= final.size()) {  // the size it needs
    final.assign(length, '\0');
    length = GetFinalPathNameByHandleA(file, final.data(), static_cast<DWORD>(final.size()), kFlags);
  }
  CloseHandle(file);
  if (length == 0 || length >= final.size()) return 0;
  final.resize(length);
  if (final.starts_with("\\\\?\\UNC\\")) {
    final.replace(0, 8, "\\\\");
  } else if (final.starts_with("\\\\?\\")) {
    final.erase(0, 4);
  }
  if (buffer == nullptr || final.size() >= size) return static_cast<std::uint32_t>(final.size() + 1);
  std::memcpy(buffer, final.c_str(), final.size() + 1);
  return static_cast<std::uint32_t>(final.size());
}

}  // namespace pache::win32
