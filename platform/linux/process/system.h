// Processes, threads and time on Linux: the single-instance lock as a
// per-user lock file and a lock file in the prefix, the tick count from the monotonic clock, detached
// threads and zero-filled memory.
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

class LinuxSystem : public System {
 public:
  // `frontRequests` answers later copies once this copy holds the lock of
  // the user and that of the prefix at `prefixDirectory`; `findings` gets
  // what the core reports, when set.
  LinuxSystem(std::string prefixDirectory, FrontRequestHandler frontRequests,
             FindingHandler findings = nullptr);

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
};


}  // namespace pache::linux
