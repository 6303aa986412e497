/*
 * Tells whether a prefix folder belongs to another user, from its stat owner, and names a user for
 * messages from the password database.
 */
#include "platform/linux/wine/prefix_owner.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pache::linux {

bool PrefixOfAnotherUser(const std::string& prefixDirectory, uid_t& owner) {
  struct stat folder {};
  // An empty path or a failed stat gives false and leaves `owner` unchanged.
  if (prefixDirectory.empty() || stat(prefixDirectory.c_str(), &folder) != 0) return false;
  owner = folder.st_uid;
  return owner != geteuid();
}

std::string UserName(uid_t user) {
  std::string number = "uid " + std::to_string(user);
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

}  // namespace pache::linux
