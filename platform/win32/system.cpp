#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)
#include "platform/win32/system.h"

namespace pache::win32 {

namespace {

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

DWORD WINAPI RunThread(LPVOID parameter) {
  ThreadStart start = *static_cast<ThreadStart*>(parameter);
  GlobalFree(parameter);
  start.body(start.argument);
  return 0;
}

}  // namespace

InstanceLockResult Win32System::AcquireInstanceLock(const char* name) {
  // The handle is never closed: the name stays taken until the process ends.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
  if (mutex == nullptr) return InstanceLockResult::Failed;
  return GetLastError() == ERROR_ALREADY_EXISTS ? InstanceLockResult::AlreadyExists
                                                 : InstanceLockResult::Acquired;
}

std::uint32_t Win32System::GetTickCount() { return ::GetTickCount(); }

void Win32System::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

// CreateThread takes one argument: the body and its argument travel in a
// small block that the new thread frees.
bool Win32System::StartThread(void (*body)(void*), void* argument) {
  void* start = GlobalAlloc(GMEM_FIXED, sizeof(ThreadStart));
  if (start == nullptr) return false;
  *static_cast<ThreadStart*>(start) = ThreadStart{body, argument};
  HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
  if (thread == nullptr) {
    GlobalFree(start);
    return false;
  }
  CloseHandle(thread);
  return true;
}

void* Win32System::Allocate(std::size_t size) {
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}

void Win32System::Release(void* block) { GlobalFree(block); }

}  // namespace pache::win32
