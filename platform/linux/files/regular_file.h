// Reading a file of the machine whole, safely: only a regular file is
// read (a pipe or a device in its place is refused at once, never waited
// for), and only up to a bound that suits its kind, so that neither a
// pipe, nor /dev/zero, nor a sparse file of a hundred gigabytes can hang
// the program or exhaust its memory.
#pragma once

#include <cstddef>
#include <string>

#include "platform/linux/failure.h"

namespace pache::linux {

// Reads the regular file at `path` into `content`. A file that grows while
// it is read is read on to its end, within the same bound. False, with
// `content` empty and `why` told, when it is missing, no regular file,
// larger than `maxBytes`, unreadable, or no memory can be had for it.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content,
                     Failure& why);

}  // namespace pache::linux
