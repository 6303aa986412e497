// The two locks that make a run the only one: the user's own (one run per
// user, as the system's named mutex) and the prefix's (one run per prefix,
// whoever starts it). Each is held until the process ends.
#pragma once

#include <string>

#include "platform/linux/failure.h"

namespace pache::linux {

enum class LockTaken {
  Held,           // this process holds it now
  HeldElsewhere,  // another run holds it: `why` names where, and its pid when known
  Unavailable,    // it cannot be had safely; the run may go on without it (`why` says why)
  Failed,         // it cannot be had, and the run must not go on (`why` says why)
};

// The user's lock "<name>.lock" in the user's runtime folder
// (user_runtime_dir.h), which `directory` receives. Held: the process id
// is written into it, for a later copy's message.
LockTaken TakeUserLock(const char* name, std::string& directory, Failure& why);

// The prefix's lock: a write lock on <prefix>/.pache.lock, a file that only
// its owner (the prefix's, who alone runs on it) can open, so that no other
// user can take any lock of it to stop a run of the owner's. The file,
// empty, stays. A prefix that does not exist, or whose folder this user
// cannot write, has nothing that this run could change there: Unavailable.
LockTaken TakePrefixLock(const std::string& prefixDirectory, Failure& why);

}  // namespace pache::linux
