// Processes, threads and time on Linux: the single-instance lock as a
// per-user lock file and a lock file in the prefix, the tick count from the monotonic clock, detached
// threads and zero-filled memory.
#pragma once

#include <string>

#include "platform/linux/instance_channel.h"
#include "platform/platform.h"

namespace pache::host {

class HostSystem : public System {
 public:
  // `frontRequests` answers later copies once this copy holds the lock of
  // the user and that of the prefix at `prefixDirectory`.
  HostSystem(std::string prefixDirectory, FrontRequestHandler frontRequests);

  InstanceLockResult AcquireInstanceLock(const char* name) override;
  std::uint32_t GetTickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  bool StartThread(void (*body)(void*), void* argument) override;
  void* Allocate(std::size_t size) override;
  void Release(void* block) override;

 private:
  std::string prefixDirectory_;
  FrontRequestHandler frontRequests_;
};

}  // namespace pache::host
