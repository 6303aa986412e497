#include "platform/linux/ui/window_system.h"

#include "platform/linux/process/instance_channel.h"

namespace pache::linux {

bool LinuxWindowSystem::BringOtherInstanceToFront(const char* className) {
  return AskOtherInstanceToFront(className);
}

}  // namespace pache::linux
