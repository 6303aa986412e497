// Processes, threads, time and memory through kernel32.
#pragma once

#include "platform/platform.h"

namespace pache::win32 {

class Win32System : public System {
 public:
  InstanceLockResult AcquireInstanceLock(const char* name) override;
  std::uint32_t GetTickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  bool StartThread(void (*body)(void*), void* argument) override;
  void* Allocate(std::size_t size) override;
  void Release(void* block) override;
  // One English line through OutputDebugStringA, which a debugger or a
  // viewer of debug output shows (under Wine: WINEDEBUG=+debugstr).
  void ReportFinding(const Finding& finding) override;
};

}  // namespace pache::win32
