// Putting a new text of a hive file in place without ever leaving a torn
// file: written beside it, flushed and renamed over it. A hive that is a
// symbolic link keeps its link: the file the link leads to is replaced,
// through a temporary file beside that file. A hive with other hard links
// is replaced too: its other names keep the old text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pache::linux {

// Replaces the file at `path` by `content`. False when anything failed:
// the file is then as it was.
bool WriteHiveFile(const std::string& path, std::string_view content);

// Whether an open with write access may be granted: the file has a write
// permission bit (even for root, who could write anything: a hive made
// read-only stays read-only) and the user can write it and the folder that
// holds it (the folder of the file a link leads to).
bool HiveWritable(const std::string& path);

// Test seam: when set, called at each step of a write ("write" before each
// chunk, which then fails halfway; "commit" before the new file is put in
// place); true makes that step fail.
using HiveWriteFault = bool (*)(const char* step);
void SetHiveWriteFault(HiveWriteFault fault);

}  // namespace pache::linux
