/*
 * Keeps an in-memory DOS file tree for tests: a map from folded key to Entry (spelled path, folder
 * flag, content, kept attribute bits, link target, a counter time), a map of open handles, and a
 * log of each FileSystem call with its success. Paths resolve through ParseDosPath against the
 * current folder key, and reading, copying and GetFinalPath also follow links. The building
 * methods change entries without logging, while each FileSystem method first passes the process's
 * Gate, then takes the mutex, acts and records the call. A file being written lives only in its
 * handle until Close commits it to the tree.
 */
#include "tests/fake/fake_file_system.h"

#include <algorithm>
#include <cstring>

#include "tests/fake/fake_process.h"
#include "tests/fake/dos_path.h"

namespace pache {

namespace {

// Only these three bits are ever stored; other bits passed in are dropped, and the directory and
// normal bits are derived in Attributes.
constexpr std::uint32_t kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

FakeFileSystem::Resolved FakeFileSystem::ResolvedOf(const DosPath& path) {
  // A root has no parent key and no name; the creating calls use the empty parent key to refuse a
  // root.
  if (path.parts.empty()) return Resolved{path.Key(), {}, {}};
  return Resolved{path.Key(), path.ParentKey(), path.parts.back()};
}

FakeFileSystem::FakeFileSystem(FakeProcess* process) : process_(process) {
  AddDrive('C');
  // The current folder starts at the root of C, which AddDrive has just made.
  currentKey_ = "C:\\";
}

void FakeFileSystem::Gate() const {
  // Each FileSystem method calls this before taking mutex_, so a gate that waits does not hold the
  // lock.
  if (process_ != nullptr) process_->Gate();
}

// Every caller here holds mutex_ while this reads currentKey_.
bool FakeFileSystem::Resolve(const std::string& path, Resolved& out) const {
  DosPath parsed;
  if (!ParseDosPath(path, currentKey_, parsed)) return false;
  out = ResolvedOf(parsed);
  return true;
}

bool FakeFileSystem::ResolveFollowingLinks(const std::string& path, Resolved& out) const {
  constexpr int kMostLinks = 40;  // as Linux allows: a loop ends
  DosPath parsed;
  if (!ParseDosPath(path, currentKey_, parsed)) return false;
  // Each round scans prefixes from the shortest for the first entry with a link target, rebuilds
  // the path as that target plus the components after it, and starts over. With C:\A linked to
  // "D:\B", C:\A\x.txt becomes D:\B\x.txt. If a link is still found in the 41st round, resolution
  // fails.
  for (int links = 0; links <= kMostLinks; ++links) {
    std::size_t at = 0;  // the components up to and with the first link
    const Entry* link = nullptr;
    while (link == nullptr && at < parsed.parts.size()) {
      const Entry* entry = Find(parsed.Prefix(++at).Key());
      if (entry != nullptr && !entry->linkTo.empty()) link = entry;
    }
    if (link == nullptr) {
      out = ResolvedOf(parsed);
      return true;
    }
    // The rest of the path goes on from where the link leads.
    DosPath destination;
    // The target is parsed with no current folder, so a relative target fails the whole
    // resolution.
    if (!ParseDosPath(link->linkTo, "", destination)) return false;
    destination.parts.insert(destination.parts.end(),
                             parsed.parts.begin() + static_cast<std::ptrdiff_t>(at),
                             parsed.parts.end());
    parsed = std::move(destination);
  }
  return false;
}

const FakeFileSystem::Entry* FakeFileSystem::Find(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

bool FakeFileSystem::IsBusy(const std::string& key) const {
  // A key is busy while any handle, reading or writing, is open on it, which makes a second open
  // of the same file fail.
  return std::any_of(open_.begin(), open_.end(),
                     [&](const auto& item) { return item.second.key == key; });
}

// The parent entry's spelling plus the name as given: a parent stored as "C:\Games" and the name
// "a.txt" give "C:\Games\a.txt". Without a parent entry, the folded parent key is used.
std::string FakeFileSystem::DisplayPath(const Resolved& resolved) const {
  if (resolved.parentKey.empty()) return resolved.key;
  const Entry* parent = Find(resolved.parentKey);
  std::string base = parent != nullptr ? parent->path : resolved.parentKey;
  // A root's spelling already ends in a backslash.
  if (base.back() != '\\') base += '\\';
  return base + resolved.name;
}

// ------------------------------------------------------ building the tree

bool FakeFileSystem::AddDrive(char letter) {
  DosPath root;
  // Going through the parser refuses a non-letter and gives the folded key.
  if (!ParseDosPath(std::string(1, letter) + ":\\", "", root)) return false;
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[root.Key()];
  entry.path = root.Key();
  entry.folder = true;
  return true;
}

// Checks every prefix from the root up before creating anything, so a file in the middle of the
// path leaves the tree unchanged. The leaf is returned but not created here, and each missing
// folder gets its own time. The caller holds mutex_.
bool FakeFileSystem::MakeFolders(const std::string& path, Resolved& leaf) {
  DosPath parsed;
  if (!ParseDosPath(path, currentKey_, parsed)) return false;
  std::vector<Resolved> chain;
  for (std::size_t count = 0; count <= parsed.parts.size(); ++count) {
    Resolved step = ResolvedOf(parsed.Prefix(count));
    const Entry* existing = Find(step.key);
    // A file may stand at the leaf itself; the callers decide whether that is allowed.
    if (existing != nullptr && !existing->folder && count < parsed.parts.size()) return false;
    chain.push_back(step);
  }
  leaf = chain.back();
  chain.pop_back();
  for (const Resolved& step : chain) {
    if (Find(step.key) != nullptr) continue;
    Entry& entry = entries_[step.key];
    entry.path = DisplayPath(step);
    entry.folder = true;
    entry.time = ++clock_;
  }
  return true;
}

bool FakeFileSystem::AddFolder(const std::string& path, std::uint32_t attributes) {
  std::lock_guard lock(mutex_);
  Resolved leaf;
  if (!MakeFolders(path, leaf)) return false;
  const Entry* existing = Find(leaf.key);
  if (existing != nullptr && !existing->folder) return false;
  Entry& entry = entries_[leaf.key];
  // An existing folder keeps its spelling but takes the new attributes.
  if (existing == nullptr) entry.path = DisplayPath(leaf);
  entry.folder = true;
  entry.attributes = attributes & kKeptAttributes;
  // A root made by AddDrive has time 0 and gets a time here.
  if (entry.time == 0) entry.time = ++clock_;
  return true;
}

bool FakeFileSystem::AddFile(const std::string& path, const std::string& content,
                             std::uint32_t attributes) {
  std::lock_guard lock(mutex_);
  Resolved leaf;
  // A root cannot be made a file.
  if (!MakeFolders(path, leaf) || leaf.parentKey.empty()) return false;
  const Entry* existing = Find(leaf.key);
  if (existing != nullptr && existing->folder) return false;
  Entry& entry = entries_[leaf.key];
  if (existing == nullptr) entry.path = DisplayPath(leaf);
  entry.folder = false;
  entry.content = content;
  entry.attributes = attributes & kKeptAttributes;
  // Replacing a file keeps its spelling but takes new content, attributes and time.
  entry.time = ++clock_;
  return true;
}

bool FakeFileSystem::AddLink(const std::string& path, const std::string& destination) {
  DosPath parsed;
  // Only a full destination is accepted. AddFile takes the lock itself, so it runs before the lock
  // here. The link is an empty file whose linkTo holds the destination as written.
  if (!ParseDosPath(destination, "", parsed) || !AddFile(path, "")) return false;
  std::lock_guard lock(mutex_);
  Resolved resolved;
  Resolve(path, resolved);
  entries_[resolved.key].linkTo = destination;
  return true;
}

bool FakeFileSystem::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  Resolved resolved;
  if (!Resolve(path, resolved) || Find(resolved.key) == nullptr) return false;
  // Removes the entry and everything under it by key prefix. The trailing backslash keeps "C:\AB"
  // from matching under "C:\A", and a root key already ends in one.
  std::string inside = resolved.key.back() == '\\' ? resolved.key : resolved.key + "\\";
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first == resolved.key || it->first.compare(0, inside.size(), inside) == 0) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

bool FakeFileSystem::SetCurrentDirectory(const std::string& path) {
  // AddFolder makes the whole chain, so a current folder that does not exist is created.
  if (!AddFolder(path)) return false;
  std::lock_guard lock(mutex_);
  Resolved resolved;
  Resolve(path, resolved);
  currentKey_ = resolved.key;
  return true;
}

// ------------------------------------------------------------ inspecting

bool FakeFileSystem::Exists(const std::string& path) const {
  return Attributes(path) != kNoAttributes;
}

bool FakeFileSystem::IsFolder(const std::string& path) const {
  std::uint32_t attributes = Attributes(path);
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> FakeFileSystem::Content(const std::string& path) const {
  std::lock_guard lock(mutex_);
  Resolved resolved;
  if (!Resolve(path, resolved)) return std::nullopt;
  const Entry* entry = Find(resolved.key);
  if (entry == nullptr || entry->folder) return std::nullopt;
  // Unlike OpenForReading, this does not follow links.
  return entry->content;
}

std::uint32_t FakeFileSystem::Attributes(const std::string& path) const {
  std::lock_guard lock(mutex_);
  Resolved resolved;
  if (!Resolve(path, resolved)) return kNoAttributes;
  const Entry* entry = Find(resolved.key);
  if (entry == nullptr) return kNoAttributes;
  if (entry->folder) return FILE_ATTRIBUTE_DIRECTORY | entry->attributes;
  // A file with none of the kept bits reports FILE_ATTRIBUTE_NORMAL.
  return entry->attributes != 0 ? entry->attributes : FILE_ATTRIBUTE_NORMAL;
}

std::uint64_t FakeFileSystem::Time(const std::string& path) const {
  std::lock_guard lock(mutex_);
  Resolved resolved;
  if (!Resolve(path, resolved)) return 0;
  const Entry* entry = Find(resolved.key);
  // clock_ is pre-incremented, so entries get times from 1; a missing entry and a root made by
  // AddDrive both give 0.
  return entry == nullptr ? 0 : entry->time;
}

std::vector<std::string> FakeFileSystem::Paths() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  for (const auto& [key, entry] : entries_) paths.push_back(entry.path);
  return paths;
}

int FakeFileSystem::OpenHandleCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(open_.size());
}

// ---------------------------------------------------------------- faults

void FakeFileSystem::FailOpen(const std::string& path) {
  std::lock_guard lock(mutex_);
  Resolved resolved;
  // An unparsable path is ignored. The key is stored folded, so any spelling of the same file
  // fails to open or copy.
  if (Resolve(path, resolved)) failOpen_.insert(resolved.key);
}

// --------------------------------------------------------------- records

std::vector<FileCallRecord> FakeFileSystem::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<FileCallRecord> FakeFileSystem::copies() const {
  std::vector<FileCallRecord> result;
  // calls() returns a copy taken under the lock; the filtering runs on that copy without the lock.
  for (const FileCallRecord& record : calls()) {
    if (record.call == FileCall::CopyFile) result.push_back(record);
  }
  return result;
}

std::vector<std::string> FakeFileSystem::foldersMade() const {
  std::vector<std::string> result;
  for (const FileCallRecord& record : calls()) {
    if (record.call == FileCall::CreateDirectory && record.ok) result.push_back(record.path);
  }
  return result;
}

FileHandle FakeFileSystem::Record(FileCall call, const char* path, FileHandle result) {
  // A handle is logged as success unless it is kNoFile.
  Record(call, path, result != kNoFile);
  return result;
}

bool FakeFileSystem::Record(FileCall call, const char* path, bool ok, const char* target) {
  calls_.push_back(
      FileCallRecord{call, path != nullptr ? path : "", target != nullptr ? target : "", ok});
  return ok;
}

// ------------------------------------------------------------ FileSystem

FileHandle FakeFileSystem::OpenForReading(const char* path) {
  Gate();
  std::lock_guard lock(mutex_);
  Resolved resolved;
  // Links are followed; a path marked by FailOpen fails before the entry is looked at.
  if (path == nullptr || !ResolveFollowingLinks(path, resolved) ||
      failOpen_.count(resolved.key) != 0) {
    return Record(FileCall::OpenForReading, path, kNoFile);
  }
  const Entry* entry = Find(resolved.key);
  // A folder, a missing entry or a file already open gives kNoFile.
  if (entry == nullptr || entry->folder || IsBusy(resolved.key)) {
    return Record(FileCall::OpenForReading, path, kNoFile);
  }
  FileHandle handle = nextHandle_++;
  open_[handle] = OpenFile{resolved.key, resolved.parentKey, entry->path, false, false, 0, {}};
  return Record(FileCall::OpenForReading, path, handle);
}

FileHandle FakeFileSystem::CreateAlways(const char* path, std::uint32_t attributes) {
  Gate();
  std::lock_guard lock(mutex_);
  Resolved resolved;
  // Links are not followed here, so a link at the path is replaced by a plain file at Close.
  if (path == nullptr || !Resolve(path, resolved) || resolved.parentKey.empty() ||
      failOpen_.count(resolved.key) != 0 || IsBusy(resolved.key)) {
    return Record(FileCall::CreateAlways, path, kNoFile);
  }
  const Entry* parent = Find(resolved.parentKey);
  if (parent == nullptr || !parent->folder) return Record(FileCall::CreateAlways, path, kNoFile);
  if (const Entry* existing = Find(resolved.key)) {
    std::uint32_t bits = existing->attributes;
    // A folder or a read-only file is never replaced; a hidden or system file is replaced only
    // when the same bit is asked for again.
    bool refused = existing->folder || (bits & FILE_ATTRIBUTE_READONLY) != 0 ||
                   ((bits & FILE_ATTRIBUTE_HIDDEN) != 0 && (attributes & FILE_ATTRIBUTE_HIDDEN) == 0) ||
                   ((bits & FILE_ATTRIBUTE_SYSTEM) != 0 && (attributes & FILE_ATTRIBUTE_SYSTEM) == 0);
    if (refused) return Record(FileCall::CreateAlways, path, kNoFile);
  }
  FileHandle handle = nextHandle_++;
  // Nothing enters the tree yet; the new content and attributes wait in the handle until Close.
  open_[handle] =
      OpenFile{resolved.key,   resolved.parentKey, DisplayPath(resolved), true, false,
               attributes & kKeptAttributes, {}};
  return Record(FileCall::CreateAlways, path, handle);
}

std::uint32_t FakeFileSystem::GetSize(FileHandle file) {
  Gate();
  std::lock_guard lock(mutex_);
  auto it = open_.find(file);
  bool ok = it != open_.end();
  std::uint32_t size = INVALID_FILE_SIZE;
  if (ok) {
    const OpenFile& handle = it->second;
    const Entry* entry = Find(handle.key);
    // A writing handle reports the bytes written so far; a reading handle whose entry was removed
    // reports 0.
    size = static_cast<std::uint32_t>(handle.writing ? handle.written.size()
                                      : entry != nullptr ? entry->content.size()
                                                         : 0);
  }
  // The log uses the handle's spelling, or an empty path for an unknown handle.
  Record(FileCall::GetSize, ok ? it->second.path.c_str() : nullptr, ok);
  return size;
}

std::uint32_t FakeFileSystem::ReadFromStart(FileHandle file, void* buffer, std::uint32_t size) {
  Gate();
  std::lock_guard lock(mutex_);
  auto it = open_.find(file);
  const Entry* entry = it != open_.end() ? Find(it->second.key) : nullptr;
  if (entry == nullptr || it->second.writing || buffer == nullptr) {
    Record(FileCall::ReadFromStart, it != open_.end() ? it->second.path.c_str() : nullptr, false);
    return 0;
  }
  // Each call copies from the first byte, up to size bytes, so a short buffer gets a prefix. The
  // content is read from the tree at call time, so changes made after the open are seen.
  std::uint32_t count = std::min<std::uint32_t>(size, entry->content.size());
  std::memcpy(buffer, entry->content.data(), count);
  Record(FileCall::ReadFromStart, entry->path.c_str(), true);
  return count;
}

bool FakeFileSystem::Write(FileHandle file, const void* bytes, std::uint32_t size) {
  Gate();
  std::lock_guard lock(mutex_);
  auto it = open_.find(file);
  if (it == open_.end()) return Record(FileCall::Write, nullptr, false);
  OpenFile& handle = it->second;
  // Writing through a reading handle fails without marking it. A null buffer with a nonzero size
  // marks a writing handle as failed, so its Close fails and commits nothing. A zero-size write
  // with no bytes succeeds.
  if (!handle.writing || (bytes == nullptr && size > 0)) {
    if (handle.writing) handle.failed = true;
    return Record(FileCall::Write, handle.path.c_str(), false);
  }
  handle.written.append(static_cast<const char*>(bytes), size);
  return Record(FileCall::Write, handle.path.c_str(), true);
}

bool FakeFileSystem::Close(FileHandle file) {
  Gate();
  std::lock_guard lock(mutex_);
  auto it = open_.find(file);
  if (it == open_.end()) return Record(FileCall::Close, nullptr, false);
  // The handle is removed whatever the outcome, so a failed Close still frees it.
  OpenFile handle = std::move(it->second);
  open_.erase(it);
  if (!handle.writing) return Record(FileCall::Close, handle.path.c_str(), true);
  if (handle.failed) return Record(FileCall::Close, handle.path.c_str(), false);
  // The folder may have gone while the file was open.
  const Entry* parent = Find(handle.parentKey);
  const Entry* existing = Find(handle.key);
  if (parent == nullptr || !parent->folder || (existing != nullptr && existing->folder)) {
    return Record(FileCall::Close, handle.path.c_str(), false);
  }
  // The commit replaces earlier content and attributes, keeps an existing spelling, and takes a
  // new time.
  Entry& entry = entries_[handle.key];
  if (existing == nullptr) entry.path = handle.path;
  entry.folder = false;
  entry.content = std::move(handle.written);
  entry.attributes = handle.attributes;
  entry.time = ++clock_;
  return Record(FileCall::Close, handle.path.c_str(), true);
}

bool FakeFileSystem::CopyFile(const char* source, const char* target, bool failIfExists) {
  Gate();
  std::lock_guard lock(mutex_);
  auto fail = [&] { return Record(FileCall::CopyFile, source, false, target); };
  Resolved from, to;
  // The source follows links but the target does not. Copying onto itself, from or to a marked or
  // open path, or to a root fails.
  if (source == nullptr || target == nullptr || !ResolveFollowingLinks(source, from) ||
      !Resolve(target, to) || to.parentKey.empty() || from.key == to.key ||
      failOpen_.count(from.key) != 0 || failOpen_.count(to.key) != 0 || IsBusy(from.key) ||
      IsBusy(to.key)) {
    return fail();
  }
  const Entry* original = Find(from.key);
  const Entry* parent = Find(to.parentKey);
  const Entry* existing = Find(to.key);
  if (original == nullptr || original->folder || parent == nullptr || !parent->folder) {
    return fail();
  }
  // failIfExists refuses any existing target; otherwise only a folder, a read-only file or a
  // hidden file blocks the overwrite.
  if (existing != nullptr &&
      (failIfExists || existing->folder ||
       (existing->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) != 0)) {
    return fail();
  }
  // The copy keeps the source's content, attributes and time rather than taking a new time, and
  // keeps the target's spelling when it existed.
  Entry copy = *original;
  copy.path = existing != nullptr ? existing->path : DisplayPath(to);
  entries_[to.key] = std::move(copy);
  return Record(FileCall::CopyFile, source, true, target);
}

void FakeFileSystem::OnFlushCopies(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  onFlushCopies_ = std::move(hook);
}

bool FakeFileSystem::FlushCopies() {
  Gate();
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    // The hook is copied under the lock and run with it released, so the hook can call the file
    // system's locking methods.
    hook = onFlushCopies_;
  }
  if (hook) hook();
  std::lock_guard lock(mutex_);
  // The flush is always logged as a success.
  return Record(FileCall::FlushCopies, nullptr, true);
}

bool FakeFileSystem::SetAttributes(const char* path, std::uint32_t attributes) {
  Gate();
  std::lock_guard lock(mutex_);
  Resolved resolved;
  if (path == nullptr || !Resolve(path, resolved) || Find(resolved.key) == nullptr) {
    return Record(FileCall::SetAttributes, path, false);
  }
  // Folders can be set too, and the entry's time does not change.
  entries_[resolved.key].attributes = attributes & kKeptAttributes;
  return Record(FileCall::SetAttributes, path, true);
}

bool FakeFileSystem::CreateDirectory(const char* path) {
  Gate();
  std::lock_guard lock(mutex_);
  Resolved resolved;
  // Makes one level only, unlike AddFolder. It fails on any existing entry, on a root and when the
  // parent is missing or a file.
  if (path == nullptr || !Resolve(path, resolved) || resolved.parentKey.empty() ||
      Find(resolved.key) != nullptr) {
    return Record(FileCall::CreateDirectory, path, false);
  }
  const Entry* parent = Find(resolved.parentKey);
  if (parent == nullptr || !parent->folder) return Record(FileCall::CreateDirectory, path, false);
  Entry& entry = entries_[resolved.key];
  entry.path = DisplayPath(resolved);
  entry.folder = true;
  entry.time = ++clock_;
  return Record(FileCall::CreateDirectory, path, true);
}

std::uint32_t FakeFileSystem::GetCurrentDirectory(char* buffer, std::uint32_t size) {
  Gate();
  std::lock_guard lock(mutex_);
  const Entry* current = Find(currentKey_);
  // Reports the current folder's stored spelling, or its folded key when the folder has no entry.
  std::string text = current != nullptr ? current->path : currentKey_;
  // The buffer must hold the text and its terminator, so "C:\" needs a size of 4. A buffer that is
  // too small gets 0 and nothing copied.
  if (buffer == nullptr || text.size() + 1 > size) {
    Record(FileCall::GetCurrentDirectory, nullptr, false);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  Record(FileCall::GetCurrentDirectory, text.c_str(), true);
  return static_cast<std::uint32_t>(text.size());
}

std::uint32_t FakeFileSystem::GetFinalPath(const char* path, char* buffer, std::uint32_t size) {
  Gate();
  std::lock_guard lock(mutex_);
  Resolved resolved;
  const Entry* entry = nullptr;
  if (path != nullptr && ResolveFollowingLinks(path, resolved) &&
      failOpen_.count(resolved.key) == 0) {
    entry = Find(resolved.key);
  }
  if (entry == nullptr) {
    Record(FileCall::GetFinalPath, path, false);
    return 0;
  }
  // Spelled as the entries were made; a root keeps its backslash.
  const std::string& text = entry->path;
  // A buffer that is too small gets the size needed with the terminator, 4 for "C:\". Success
  // returns the length without it.
  if (buffer == nullptr || text.size() >= size) {
    Record(FileCall::GetFinalPath, path, false);
    return static_cast<std::uint32_t>(text.size() + 1);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  Record(FileCall::GetFinalPath, path, true);
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace pache
