// Whose a prefix is. Wine serves a prefix only to the user who owns its
// folder ("is not owned by you"): a run of another user, root included,
// would follow links that user planted and leave files that user cannot
// change. The tool holds to the same rule.
#pragma once

#include <sys/types.h>

#include <string>

namespace pache::linux {

// True when the prefix folder exists and belongs to another user than the
// one the program runs as; `owner` is then that user.
bool PrefixOfAnotherUser(const std::string& prefixDirectory, uid_t& owner);

// "alice (uid 1000)", or "uid 1000" for a user the system does not name.
std::string UserName(uid_t user);

}  // namespace pache::linux
