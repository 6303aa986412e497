// CopyFileA with Windows semantics, in two steps. OpenCopy meets
// everything that can refuse the copy, changing nothing: the source must be
// a file that can be read; a target that exists must be a file, neither
// read-only nor hidden, writable, free of other openers and not the source
// itself. CompleteCopy then writes the content to a temporary file beside
// the target, gives it the source's time and attributes and renames it
// into place. suk plan takes the first step alone, so that it refuses what
// the copy refuses, for the same cause.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/failure.h"
#include "platform/linux/files/dos_path.h"
#include "platform/linux/files/exclusive_open.h"

namespace pache::linux {

struct CopyEnds {
  HostPath source;
  HostPath target;
  ExclusiveFile from;  // the source, shared for reading
  ExclusiveFile held;  // the old target, kept from other openers until replaced
  std::uint32_t attributes = 0;  // the source's, which the target takes
  mode_t mode = 0;               // the new target's permission bits
};

// The checks that replacing the existing file `target` meets, as Windows
// makes them for CREATE_ALWAYS: it is no folder, not read-only, has none of
// the hidden or system bits in `refusedBits` (those the caller does not ask
// for again), is not the file `source` holds (when given: a copy onto its
// own source), and no other open holds it and the user may write it.
// `held` then keeps it from other openers until it is replaced. False,
// with `why` told, when the file may not be replaced.
bool HoldExistingTarget(const HostPath& target, std::uint32_t refusedBits,
                        const ExclusiveFile* source, ExclusiveFile& held, Failure& why);

// Opens the two ends of a copy from `source` to `target` (ANSI DOS paths).
// False, with `why` told, when the copy would be refused.
bool OpenCopy(const DosPaths& paths, std::string_view source, std::string_view target,
              bool failIfExists, CopyEnds& ends, Failure& why);

// Puts the content of the opened source in place at the target. The
// target's folder, whose rename is not flushed yet, goes to `folder`.
bool CompleteCopy(CopyEnds& ends, std::string& folder, Failure& why);

}  // namespace pache::linux
