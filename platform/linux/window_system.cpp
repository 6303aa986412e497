/*
 * Hands the host's bring-to-front request straight to AskOtherInstanceToFront.
 */
#include "platform/linux/window_system.h"

#include "platform/linux/instance_channel.h"

namespace pache::host {

bool HostWindowSystem::BringOtherInstanceToFront(const char* className) {
  return AskOtherInstanceToFront(className);
}

}  // namespace pache::host
