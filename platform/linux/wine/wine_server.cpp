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

// The last component of a path.
std::string LastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The working folders of the processes in `processTable` whose last
// component is `name`; processes of other users are not readable unless we
// are root, and a server never works for another user's prefix anyway.
std::vector<std::string> WorkingFoldersNamed(const std::string& processTable,
                                             const std::string& name) {
  std::vector<std::string> found;
  DIR* table = opendir(processTable.c_str());
  if (table == nullptr) return found;
  while (dirent* entry = readdir(table)) {
    const char* pid = entry->d_name;
    if (*pid == '\0' || std::strspn(pid, "0123456789") != std::strlen(pid)) continue;
    std::string link = processTable + "/" + pid + "/cwd";
    char target[4096];
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    if (LastComponent(target) == name) found.emplace_back(target);
  }
  closedir(table);
  return found;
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
  // Where we may not look (the owner's private folder, and we are neither
  // the owner nor root), a server may well run: a write now could be lost.
  struct stat st {};
  if (serverDirectory.empty()) return false;
  if (stat(serverDirectory.c_str(), &st) != 0) return errno == EACCES;
  if (!S_ISDIR(st.st_mode) || st.st_uid != owner) return false;
  std::string lock = serverDirectory + "/lock";
  int fd = open(lock.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES)
    fd = open(lock.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) return true;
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
  std::vector<std::string> candidates;
  std::string named = NamedServerParent(prefixDirectory);
  for (const std::string& tmp : places.tmpFolders) {
    candidates.push_back(tmp + "/.wine-" + std::to_string(owner) + "/" + name);
    if (!named.empty()) candidates.push_back(tmp + "/" + named + "/" + name);
  }
  candidates.push_back(prefixDirectory + "/.wineserver/" + name);
  for (const std::string& folder : candidates)
    if (WineServerRunningIn(folder, owner)) return folder;
  // A build that keeps its folder elsewhere still works in it.
  for (const std::string& folder : WorkingFoldersNamed(places.processTable, name))
    if (WineServerRunningIn(folder, owner)) return folder;
  return {};
}

bool WineServerRunning(const std::string& prefixDirectory) {
  return !RunningWineServerFolder(prefixDirectory).empty();
}

}  // namespace pache::linux
