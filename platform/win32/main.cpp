// The program on Windows: the backend over the system's own API, then the
// patch run.
#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)

#include <memory>

#include "app/state.h"
#include "app/win_main.h"
#include "platform/win32/file_system.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"
#include "platform/win32/window_system.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int showCommand) {
  using namespace pache;
  win32::Win32FileSystem files;
  win32::Win32Registry registry;
  win32::Win32WindowSystem windows(instance);
  win32::Win32System system;
  auto session = std::make_unique<PatchSession>(Platform{files, registry, windows, system});
  int code = pache::WinMain(*session, showCommand);
  // The copy worker may still run: the process ends without tearing down
  // what it uses.
  ExitProcess(static_cast<UINT>(code));
}
