/*
 * Builds each backend part over one prefix, moving each hook into the part that reports it.
 */
#include "platform/linux/linux_platform.h"

#include <utility>

namespace pache::linux {

// `system` reaches `windows` through the lambda; member order constructs `windows` first.
LinuxPlatform::LinuxPlatform(const std::string& prefixDirectory,
                             std::unique_ptr<LinuxWindowSystem> windowSystem, LinuxHooks hooks)
    : files(prefixDirectory),
      registry(prefixDirectory, std::move(hooks.wineServerStarted)),
      windows(std::move(windowSystem)),
      system(
          prefixDirectory,
          [this](const char* className) { return windows->BringOwnWindowToFront(className); },
          std::move(hooks.findings), std::move(hooks.lockNotes)) {}

}  // namespace pache::linux
