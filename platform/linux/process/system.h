// Processes, threads and time on Linux: the single-instance lock as the
// user's lock and the prefix's (instance_lock.h), the tick count from the
// monotonic clock, detached threads and zero-filled memory.
#pragma once

#include <functional>
#include <string>

#include "platform/linux/failure.h"
#include "platform/linux/process/instance_channel.h"
#include "platform/platform.h"

namespace pache::linux {

// Tells the user what a run found (platform.h, Finding), with why the last
// call of the reporting thread that failed did so (failure.h).
using FindingHandler = std::function<void(const Finding& finding, const Failure& failure)>;

// Told when a lock could not be had and the run goes on without it (the
// user's: the prefix's still keeps runs apart; the prefix's: its folder
// cannot be written, so no run can change it).
enum class LockKind { User, Prefix };
using LockNoteHandler = std::function<void(LockKind lock, const Failure& why)>;

class LinuxSystem : public System {
 public:
  // `frontRequests` answers later copies once this copy holds the lock of
  // the user and that of the prefix at `prefixDirectory`; `findings` gets
  // what the core reports, `lockNotes` the locks it goes on without, when
  // set.
  LinuxSystem(std::string prefixDirectory, FrontRequestHandler frontRequests,
              FindingHandler findings = nullptr, LockNoteHandler lockNotes = nullptr);

  InstanceLockResult AcquireInstanceLock(const char* name) override;
  std::uint32_t GetTickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  bool StartThread(void (*body)(void*), void* argument) override;
  void* Allocate(std::size_t size) override;
  void Release(void* block) override;
  void ReportFinding(const Finding& finding) override;

 private:
  std::string prefixDirectory_;
  FrontRequestHandler frontRequests_;
  FindingHandler findings_;
  LockNoteHandler lockNotes_;
};


}  // namespace pache::linux
