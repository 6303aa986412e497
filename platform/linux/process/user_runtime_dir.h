// The per-user folder for the single-instance lock and socket.
#pragma once

#include <string>

namespace pache::linux {

// /tmp/pache-UID, made private to the user when missing. Its place depends
// on the user id alone, never on the environment, so that every copy of
// one user meets the same lock, whatever its session. False when it cannot
// be had safely (a folder of another user, or open to others).
bool UserRuntimeDirectory(std::string& directory);

}  // namespace pache::linux
