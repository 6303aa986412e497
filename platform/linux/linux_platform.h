// LinuxPlatform: the Linux backend put together over one Wine prefix, as
// the core takes it (platform.h). The one place where its parts meet:
//
//   linux::LinuxPlatform machine(prefix, std::move(windows), hooks);
//   PatchSession session(machine.platform());
//
// What the run finds, and a wineserver that starts during it, go to the
// hooks; without them nothing is told.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/files/file_system.h"
#include "platform/linux/process/system.h"
#include "platform/linux/registry/registry.h"
#include "platform/linux/ui/window_system.h"
#include "platform/platform.h"

namespace pache::linux {

struct LinuxHooks {
  FindingHandler findings;
  WineServerNotice wineServerStarted;
  LockNoteHandler lockNotes;
};

class LinuxPlatform {
 public:
  // Over the prefix at `prefixDirectory` (empty: no prefix, Z: alone), with
  // `windows` for the window system. Later copies that ask this one to come
  // to the front are answered by `windows`.
  LinuxPlatform(const std::string& prefixDirectory, std::unique_ptr<LinuxWindowSystem> windows,
                LinuxHooks hooks = {});
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform platform() { return Platform{files, registry, *windows, system}; }

  LinuxFileSystem files;
  LinuxRegistry registry;
  std::unique_ptr<LinuxWindowSystem> windows;
  LinuxSystem system;
};

}  // namespace pache::linux
