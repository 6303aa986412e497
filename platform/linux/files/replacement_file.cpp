/*
 * Makes crash-safe replacements: new content goes to a temporary file named ".pache-" plus six
 * characters beside the target, and is renamed over it once flushed. A process-wide set under
 * pendingMutex records each uncommitted temporary file, so DiscardPendingReplacements can remove
 * them and the leftover sweep spares them. Begin comes before writing to fd() and before Commit;
 * Discard, also run by the destructor, removes whatever Begin left.
 */
#include "platform/linux/files/replacement_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/linux/files/dos_attributes.h"
#include "platform/linux/files/host_path.h"

namespace pache::linux {

namespace {

std::mutex pendingMutex;
std::set<std::string>& Pending() {
  static std::set<std::string>* pending = new std::set<std::string>;  // never destroyed: used at exit
  return *pending;
}

constexpr char kTemporaryStart[] = ".pache-";
constexpr std::size_t kTemporaryStartLength = sizeof kTemporaryStart - 1;
constexpr std::size_t kUniqueLength = 6;  // mkostemp's XXXXXX

// Matches exactly the names mkostemp makes from the pattern: ".pache-a1B2c3" passes, while
// ".pache-a1B2c" and ".pache-a1B2c!" do not.
bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryStartLength + kUniqueLength || !name.starts_with(kTemporaryStart))
    return false;
  for (char c : name.substr(kTemporaryStartLength))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string JoinFolder(const std::string& folder, std::string_view name) {
  return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

// Folds only the ASCII capitals of `name`, so `suffix` must be given in lower case: "SETUP.EXE"
// matches ".exe".
bool EndsWithIgnoringCase(const std::string& name, const char* suffix) {
  std::size_t length = std::char_traits<char>::length(suffix);
  if (name.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = name[name.size() - length + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool removingLeftovers = false;  // guarded by pendingMutex
std::set<std::string>& SweptFolders() {
  static std::set<std::string>* swept = new std::set<std::string>;  // never destroyed: used at exit
  return *swept;
}

// The caller holds pendingMutex. The folder enters SweptFolders before it is opened, so one that
// fails to open is never tried again; lstat keeps a link with such a name from being followed.
void RemoveLeftoversIn(const std::string& folder) {
  if (!removingLeftovers || !SweptFolders().insert(folder).second) return;
  std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(folder.c_str()), closedir);
  if (!stream) return;
  while (const dirent* entry = readdir(stream.get())) {
    if (!IsTemporaryName(entry->d_name)) continue;
    std::string path = JoinFolder(folder, entry->d_name);
    struct stat info;
    if (Pending().count(path) == 0 && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      unlink(path.c_str());
  }
}

}  // namespace

mode_t NewFileMode(const std::string& name) {
  mode_t mode = 0666 & ~StartupUmask();
  // Each read bit, shifted two places, becomes the matching execute bit: with umask 022, 0644
  // gains 0111 and becomes 0755.
  if (EndsWithIgnoringCase(name, ".exe") || EndsWithIgnoringCase(name, ".com"))
    mode |= (mode & 0444) >> 2;
  return mode;
}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Begin(const std::string& target) {
  Discard();
  target_ = target;
  // A link to the file stays a link: the file it leads to is replaced.
  struct stat info;
  // When the link dangles, realpath fails and the link's own path stays the target, so the link
  // itself is replaced.
  char resolved[PATH_MAX];
  if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
      realpath(target.c_str(), resolved) != nullptr)
    target_ = resolved;
  std::string pattern = JoinFolder(FolderOf(target_), kTemporaryStart) + "XXXXXX";
  // Held from the sweep until the new file is in Pending, so another thread's sweep cannot see it
  // unrecorded; mkostemp fills in the XXXXXX of `pattern` itself.
  std::lock_guard<std::mutex> lock(pendingMutex);
  RemoveLeftoversIn(FolderOf(target_));
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return false;
  temporary_ = pattern;
  Pending().insert(temporary_);
  return true;
}

bool ReplacementFile::Commit(mode_t mode, std::uint32_t attributes, bool keepExplicit,
                             const struct timespec* times, FolderFlush flush) {
  // Reached with no Begin, after a failed one, or on a second Commit.
  if (fd_ < 0) return false;
  struct stat previous;
  if (stat(target_.c_str(), &previous) == 0 &&
      (previous.st_uid != geteuid() || previous.st_gid != getegid()))
    (void)fchown(fd_, previous.st_uid, previous.st_gid);  // only root may, and needs to
  // Hidden before read-only: the owner cannot change a read-only file's
  // extended attributes.
  bool done = StoreHiddenSystem(fd_, attributes, keepExplicit) && fchmod(fd_, mode) == 0 &&
              (times == nullptr || futimens(fd_, times) == 0) && fsync(fd_) == 0;
  // fd_ is cleared before close so that Discard cannot close the descriptor twice.
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) done = false;
  if (!done || rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;  // the cause, for the caller to tell
    Discard();
    errno = error;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(pendingMutex);
    Pending().erase(temporary_);
  }
  // Cleared so the destructor's Discard does not unlink the committed name, which mkostemp may
  // hand out again.
  temporary_.clear();
  // The rename itself reaches the disk with the folder.
  std::string unflushed;
  if (flush == FolderFlush::Now) FlushFolders({Folder()}, unflushed);
  return true;
}

std::string ReplacementFile::Folder() const { return FolderOf(target_); }

void ReplacementFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (temporary_.empty()) return;
  std::lock_guard<std::mutex> lock(pendingMutex);
  unlink(temporary_.c_str());
  Pending().erase(temporary_);
  temporary_.clear();
}

bool FlushFolders(const std::set<std::string>& folders, std::string& unflushed) {
  int error = 0;
  for (const std::string& path : folders) {
    int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure does not stop the loop: every folder is tried, and `unflushed` and errno keep the
    // last failure.
    if (folder < 0 || fsync(folder) != 0) {
      error = errno;
      unflushed = path;
    }
    if (folder >= 0) close(folder);
  }
  errno = error;
  return error == 0;
}

void DiscardPendingReplacements() {
  std::lock_guard<std::mutex> lock(pendingMutex);
  for (const std::string& path : Pending()) unlink(path.c_str());
  Pending().clear();
}

void StartRemovingLeftovers(const std::string& prefixDirectory) {
  std::lock_guard<std::mutex> lock(pendingMutex);
  // From here on each Begin also sweeps its target's folder, once per folder.
  removingLeftovers = true;
  RemoveLeftoversIn(prefixDirectory);
}

void RemoveLeftoversBeside(const std::string& path) {
  std::lock_guard<std::mutex> lock(pendingMutex);
  RemoveLeftoversIn(FolderOf(path));
}

}  // namespace pache::linux
