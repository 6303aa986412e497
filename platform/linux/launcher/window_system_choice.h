// Which window system the program runs with.
#pragma once

#include <memory>

#include "platform/linux/ui/window_system.h"

namespace pache::linux {

// PACHE_UI names it: "headless", or a desktop window system built into the
// program. Unset, a desktop one is taken when built and a display is set,
// else headless. A desktop one is loaded (GTK: its libraries opened) only
// when a display is set. A name that is not built, no display, or a
// desktop library that cannot be loaded falls back to headless, with one
// line on standard error.
std::unique_ptr<LinuxWindowSystem> ChooseWindowSystem();

}  // namespace pache::linux
