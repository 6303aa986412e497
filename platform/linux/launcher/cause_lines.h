// The English lines on standard error that say what a run found: which
// prefix, key, value and file were looked at and what was wrong with them.
// The boxes stay the system's own; these lines are for the Linux user, who
// cannot tell from a box which prefix or key was meant. Why a call failed
// is what that call recorded (failure.h), never worked out again here.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "platform/linux/failure.h"
#include "platform/linux/files/dos_path.h"
#include "platform/linux/launcher/prefix_choice.h"
#include "platform/linux/process/system.h"
#include "platform/platform.h"

namespace pache::linux {

// What stands in the way, in words: "the disk is full", "it is read-only",
// ... `what` names the file it is said of ("it", "the source").
std::string DescribeFailure(const Failure& failure, const std::string& what = "it");
// The same, said of the hive file a registry call met.
std::string DescribeRegistryFailure(const Failure& failure);
// Why the core refused or cut a copy line, in words; "" for a cause the
// core leaves to the machine (the failure the copy recorded tells it).
std::string DescribeCopyRefusal(FindingCause cause);

class CauseLines {
 public:
  // Writes to `out`; null says nothing.
  CauseLines(PrefixChoice choice, std::FILE* out);

  // One line for what the core reported, and the failure recorded by the
  // call that failed; may be called from any thread.
  void Tell(const Finding& finding, const Failure& failure);
  // The refusal at start: the prefix belongs to `owner`, not to the user
  // who runs the program.
  void TellPrefixOfAnotherUser(uid_t owner);
  // The refusal at start: a wineserver runs for the prefix, in `serverFolder`.
  void TellWineServerRunning(const std::string& serverFolder);
  // A wineserver that started during the run met a write of `hive`:
  // `written` false when the hive was left as it was, true when it had been
  // replaced already.
  void TellWineServerStarted(const std::string& hive, const std::string& serverFolder, bool written);
  // A lock the run goes on without (system.h, LockNoteHandler).
  void TellLockNote(LockKind lock, const Failure& why);
  // The prefix that the search found, when it found one.
  void TellChoice();
  // Hands each line from now on also to `listener`, on the thread that
  // tells it, without the program's name that standard error gets; set it
  // before the run's threads start.
  void OnEachLine(std::function<void(const std::string&)> listener);

 private:
  void Write(const std::string& line);
  // A DOS path and its host path, where the prefix's drives lead.
  std::string Where(const char* dosPath) const;
  std::string InstallDirCause(const Finding& finding, const Failure& failure) const;
  std::string CopyCause(const Finding& finding, const Failure& failure) const;
  std::string Summary(const Finding& finding, const Failure& failure) const;

  PrefixChoice choice_;
  DosPaths paths_;
  std::FILE* out_;
  std::function<void(const std::string&)> listener_;
  std::mutex mutex_;
};

}  // namespace pache::linux
