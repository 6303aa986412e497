/*
 * Tells whether a wineserver runs for a prefix by building its server folder under a temporary
 * root from the prefix folder's device and inode, then asking the folder's "lock" file whether
 * another process holds a write lock on byte 0. When no lock answer can be had, connecting to the
 * folder's socket decides. WineServerRunning chains the two with the root /tmp; a missing prefix
 * yields an empty folder, which reads as no server.
 */
#include "platform/linux/wine_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/linux/registry.h"

namespace pache::host {

namespace {

bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating zero; a path that would be cut short is
  // treated as no answer.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

}  // namespace

std::string WineServerDirectory(const std::string& prefixDirectory, const std::string& tmpRoot) {
  struct stat st {};
  if (stat(prefixDirectory.c_str(), &st) != 0) return std::string();
  char name[96];
  // For uid 1000, device 0x803 and inode 0x1a2b this gives "/.wine-1000/server-803-1a2b"; the
  // longest case (ten digits, two 16-digit numbers) still fits 96 bytes.
  std::snprintf(name, sizeof name, "/.wine-%u/server-%llx-%llx", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
  return tmpRoot + name;
}

bool WineServerRunningIn(const std::string& serverDirectory) {
  struct stat st {};
  if (serverDirectory.empty() || stat(serverDirectory.c_str(), &st) != 0) return false;
  std::string lock = serverDirectory + "/lock";
  int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  // A read-only descriptor still serves F_GETLK, so a lock file the caller may not write can still
  // be asked.
  if (fd < 0) fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    int result = fcntl(fd, F_GETLK, &probe);
    close(fd);
    // F_GETLK rewrites l_type to F_UNLCK only when nothing would block the write lock; any other
    // type means a holder exists.
    if (result == 0) return probe.l_type != F_UNLCK;
  }
  // No lock to ask (or no locks on this file system): a server that lives
  // answers on its socket; a stale socket refuses.
  return SocketAnswers(serverDirectory + "/socket");
}

bool WineServerRunning(const std::string& prefixDirectory) {
  return WineServerRunningIn(WineServerDirectory(prefixDirectory));
}

}  // namespace pache::host
