// A file's new content, written to a temporary file beside it and renamed
// over it only once complete and on disk: a reader sees the old file or
// the new one, never a torn one, and a failure leaves the old file as it
// was.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>

namespace pache::linux {

// When Commit makes the rename itself durable. Either way the target is
// old or new after a power cut; only a flushed folder also keeps it new.
enum class FolderFlush {
  Now,    // the folder is flushed before Commit returns
  Later,  // the caller flushes Folder() itself, with others (FlushFolders)
};

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // discards what was not committed

  // Creates the temporary file in the folder of `target` (of the file it
  // leads to, when it is a symbolic link: the link stays). False when it
  // cannot be made.
  bool Begin(const std::string& target);
  int fd() const { return fd_; }

  // Gives the new file its hidden and system bits (see StoreHiddenSystem),
  // then `mode`, then `times` when not null, flushes it to disk and renames
  // it over the target, then flushes the target's folder as `flush` says. A
  // file replaced keeps its owner where possible. False, with the temporary
  // file removed and the target untouched, when any step before the rename
  // fails.
  bool Commit(mode_t mode, std::uint32_t attributes, bool keepExplicit,
              const struct timespec* times, FolderFlush flush = FolderFlush::Now);

  // The folder that holds the target (of the file a link leads to).
  std::string Folder() const;

  // Removes the temporary file.
  void Discard();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

// Flushes each folder to disk, so that the renames made in it survive a
// power cut. False when any of them cannot be opened or flushed: then
// `unflushed` names one, and errno says why.
bool FlushFolders(const std::set<std::string>& folders, std::string& unflushed);

// Removes every temporary file not yet committed, in all threads: for a
// process that ends while a copy is under way, so that nothing is left
// beside its targets.
void DiscardPendingReplacements();

// Temporary files that a killed run left: regular files named ".pache-"
// and six letters or digits, none that this process is writing. Only this
// program makes such names, and only a run that holds the prefix's lock
// may take them for leftovers. StartRemovingLeftovers, called once that
// lock is held, removes them from the prefix folder; from then on
// RemoveLeftoversBeside removes them from the folder that holds `path`,
// the first time that folder is met. Nothing else is removed, and nothing
// in sub-folders.
void StartRemovingLeftovers(const std::string& prefixDirectory);
void RemoveLeftoversBeside(const std::string& path);

// The permission bits of a file that CreateFile or CopyFile makes anew:
// 0666 less the umask, with execute bits where read bits are for names
// ending in ".exe" or ".com", as Wine creates them.
mode_t NewFileMode(const std::string& name);

}  // namespace pache::linux
