// Reading a file of the machine whole, safely: only a regular file is
// read (a pipe or a device in its place is refused at once, never waited
// for), and only up to a bound that suits its kind, so that neither a
// pipe, nor /dev/zero, nor a sparse file of a hundred gigabytes can hang
// the program or exhaust its memory.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "platform/linux/failure.h"

namespace pache::linux {

// Opens the file at `path` for reading, without waiting for a pipe's writer,
// and keeps it only when it is a regular file: its descriptor, with
// `info` told. -1, with `why` told, when it is missing, unreadable, a
// folder or no regular file.
int OpenRegularFile(const std::string& path, struct stat& info, Failure& why);

// Reads the regular file at `path` into `content`. A file that grows while
// it is read is read on to its end, within the same bound. False, with
// `content` empty and `why` told, when it is missing, no regular file,
// larger than `maxBytes`, unreadable, or no memory can be had for it.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content,
                     Failure& why);

}  // namespace pache::linux
