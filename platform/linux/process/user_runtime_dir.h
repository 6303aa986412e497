// The per-user folder for the single-instance lock and socket: a place
// that only the user can have made, whose name depends on the user id
// alone, never on the environment, so that every copy of one user meets
// the same lock, whatever its session.
#pragma once

#include <string>

#include "platform/linux/failure.h"

namespace pache::linux {

// The user's own /run/user/UID when it exists and is theirs alone, else
// /tmp/pache-UID, made private to the user when missing. A folder that
// another user made, that others may enter, or that is a link is never
// used: false, with `why` told (the folder in `hostPath`).
bool UserRuntimeDirectory(std::string& directory, Failure& why);

}  // namespace pache::linux
