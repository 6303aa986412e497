#include "platform/linux/wine/wine_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/files/host_path.h"
#include "platform/linux/files/regular_file.h"

namespace pache::linux {

namespace {

// A socket that accepts a connection (or whose queue is full: something
// listens) belongs to a live server; a stale one refuses.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                 errno == EAGAIN;
  close(fd);
  return answers;
}

// The content of <prefix>/wineserver up to its first zero byte, kept as it
// is (Debian's Wine appends it to the temporary folder unchanged, a line
// feed included); empty when there is no such regular file of a folder
// name's size.
std::string NamedServerParent(const std::string& prefixDirectory) {
  std::string content;
  Failure ignored;
  if (!ReadRegularFile(prefixDirectory + "/wineserver", 4096, content, ignored)) return {};
  return content.substr(0, content.find('\0'));
}

// A folder that is no link and belongs to `owner`: only such a folder can
// hold a server of the owner's prefix. Another user's folder of the same
// name, planted where the server's would be, is none.
bool OwnedFolder(const std::string& folder, uid_t owner) {
  struct stat info {};
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == owner;
}

// The processes of `owner` in `processTable`, by number.
std::vector<std::string> ProcessesOf(const std::string& processTable, uid_t owner) {
  std::vector<std::string> found;
  DIR* table = opendir(processTable.c_str());
  if (table == nullptr) return found;
  while (dirent* entry = readdir(table)) {
    const char* pid = entry->d_name;
    if (*pid == '\0' || std::strspn(pid, "0123456789") != std::strlen(pid)) continue;
    struct stat process {};
    if (stat((processTable + "/" + pid).c_str(), &process) == 0 && process.st_uid == owner)
      found.emplace_back(pid);
  }
  closedir(table);
  return found;
}

// The server folder a process works in, looked at through its link
// /proc/<pid>/cwd itself: a server in a sandbox with a /tmp of its own
// works in a folder that no path outside the sandbox names. The link's
// text tells the folder's name; `shown` gets a path to tell the user.
bool WorkingFolderNamed(const std::string& process, const std::string& name, std::string& shown) {
  std::string link = process + "/cwd";
  char target[4096];
  ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  if (NameOf(target) != name) return false;
  struct stat through {}, outside {};
  bool same = stat(link.c_str(), &through) == 0 && stat(target, &outside) == 0 &&
              through.st_dev == outside.st_dev && through.st_ino == outside.st_ino;
  shown = same ? std::string(target)
               : std::string(target) + " (seen through " + link + ": a folder of that process's " +
                     "own file system)";
  return true;
}

}  // namespace

WineServerPlaces SystemWineServerPlaces() {
  WineServerPlaces places{{"/tmp"}, "/proc"};
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0' && std::string(tmpdir) != "/tmp")
    places.tmpFolders.emplace_back(tmpdir);
  return places;
}

bool WineServerRunningIn(const std::string& serverDirectory, uid_t owner) {
  // A folder that is not the owner's, or that we may not look into, holds
  // no server of the owner's prefix.
  struct stat st {};
  if (serverDirectory.empty() || stat(serverDirectory.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != owner) return false;
  std::string lock = serverDirectory + "/lock";
  int fd = open(lock.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES)
    fd = open(lock.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat lockStat {};
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    bool regular = fstat(fd, &lockStat) == 0 && S_ISREG(lockStat.st_mode);
    int result = regular ? fcntl(fd, F_GETLK, &probe) : -1;
    int error = errno;
    close(fd);
    if (result == 0) return probe.l_type != F_UNLCK;
    if (regular && error != ENOLCK) return false;
  }
  // No lock to ask (or no locks on this file system): a server that lives
  // answers on its socket.
  return SocketAnswers(serverDirectory + "/socket");
}

std::string RunningWineServerFolder(const std::string& prefixDirectory,
                                    const WineServerPlaces& places) {
  struct stat prefix {};
  if (prefixDirectory.empty() || stat(prefixDirectory.c_str(), &prefix) != 0) return {};
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(prefix.st_dev),
                static_cast<unsigned long long>(prefix.st_ino));
  const uid_t owner = prefix.st_uid;
  // The folders below a temporary folder that may hold the server's.
  std::vector<std::string> parents = {".wine-" + std::to_string(owner)};
  std::string named = NamedServerParent(prefixDirectory);
  if (!named.empty()) parents.push_back(named);
  auto below = [&](const std::string& root) -> std::string {
    for (const std::string& tmp : places.tmpFolders) {
      for (const std::string& parent : parents) {
        std::string folder = root + tmp + "/" + parent;
        if (OwnedFolder(folder, owner) && WineServerRunningIn(folder + "/" + name, owner))
          return folder + "/" + name;
      }
    }
    return {};
  };
  if (std::string found = below(""); !found.empty()) return found;
  std::string android = prefixDirectory + "/.wineserver";
  if (OwnedFolder(android, owner) && WineServerRunningIn(android + "/" + name, owner))
    return android + "/" + name;
  // A build that keeps its folder elsewhere, or a server in a sandbox with
  // a /tmp of its own, still works in it, and sees its own /tmp.
  for (const std::string& pid : ProcessesOf(places.processTable, owner)) {
    std::string process = places.processTable + "/" + pid;
    std::string shown;
    if (WorkingFolderNamed(process, name, shown) && WineServerRunningIn(process + "/cwd", owner))
      return shown;
    if (std::string found = below(process + "/root"); !found.empty()) return found;
  }
  return {};
}

bool WineServerRunning(const std::string& prefixDirectory) {
  return !RunningWineServerFolder(prefixDirectory).empty();
}

}  // namespace pache::linux
