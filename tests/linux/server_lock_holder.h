// A stand-in for a running wineserver: a child process that works in a
// server folder and holds the write lock on byte 0 of its "lock" file, as
// the real server does, until the object ends. Sandboxed, it does so in a
// mount namespace of its own where `sandboxTmp` is an empty file system
// of its own, as a sandbox gives a /tmp of its own (needs root): outside,
// no path names its folder.
#pragma once

#include <sys/types.h>

#include <string>

namespace pache::test {

class ServerLockHolder {
 public:
  explicit ServerLockHolder(const std::string& serverDirectory, const std::string& sandboxTmp = "");
  ~ServerLockHolder();
  ServerLockHolder(const ServerLockHolder&) = delete;
  ServerLockHolder& operator=(const ServerLockHolder&) = delete;

 private:
  pid_t child_ = -1;
  int release_ = -1;
};

// The name of the server folder of a prefix folder, worked out here on its
// own: server-<dev>-<ino> in lowercase hex.
std::string ServerFolderName(const std::string& prefixDirectory);

}  // namespace pache::test
