// Hive files on disk: read whole, told apart from a later version of
// themselves, and replaced without ever leaving a torn file (written
// beside the file, flushed and renamed over it). A hive that is a symbolic
// link keeps its link: the file the link leads to is replaced, through a
// temporary file beside that file. A hive with other hard links is
// replaced too: its other names keep the old text.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/failure.h"
#include "platform/linux/registry/hive_file.h"

namespace pache::linux {

// What tells one version of a file from the next: a file replaced by a
// rename or written in place differs in one of these.
struct DiskStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  std::int64_t modified = 0;
  bool operator==(const DiskStamp&) const = default;
};

// The stamp of the file at `path` now; the default stamp when it is missing.
DiskStamp StampOf(const std::string& path);

// The largest hive file read: Wine keeps a whole hive in its server's
// memory and writes it out whole, and the largest prefixes hold tens of
// megabytes; a file of gigabytes in a hive's place is no hive of Wine's.
inline constexpr std::size_t kMaxHiveBytes = std::size_t{1} << 30;

// Reads the file at `path` into `hive`. A file that is missing, no regular
// file, larger than kMaxHiveBytes, unreadable or not a hive leaves an empty
// hive that Valid() refuses: false, with `why` told.
bool LoadHiveFile(const std::string& path, HiveFile& hive, Failure& why);

// Replaces the file at `path` by `content`. False, with `why` told, when
// anything failed: the file is then as it was.
bool WriteHiveFile(const std::string& path, std::string_view content, Failure& why);

// Whether an open with write access may be granted: the file has a write
// permission bit (even for root, who could write anything: a hive made
// read-only stays read-only) and the user can write it and the folder that
// holds it (the folder of the file a link leads to). False, with `why`
// told, when not.
bool HiveWritable(const std::string& path, Failure& why);

// Test seam: when set, called at each step of a write ("write" before each
// chunk, which then fails halfway; "commit" before the new file is put in
// place); true makes that step fail.
using HiveWriteFault = bool (*)(const char* step);
void SetHiveWriteFault(HiveWriteFault fault);

}  // namespace pache::linux
