// Why a copy would be, or was, refused: the source and the target looked at
// read-only, in the order the host's copy meets them.
#pragma once

#include <string_view>

#include "platform/linux/files/dos_path.h"

namespace pache::linux {

enum class CopyObstacle {
  None,
  SourceMissing,
  SourceIsFolder,
  SourceUnreadable,
  TargetUnreadable,
  TargetIsFolder,
  TargetReadOnly,
  TargetHidden,
  SameFile,
  TargetUnwritable,
  TargetInvalidName,
  TargetFolderMissing,
};

// What stands in the way of reading the source (ANSI DOS path); `from` is
// its host path when it was found.
CopyObstacle SourceObstacle(const DosPaths& paths, std::string_view source, HostPath& from);

// What stands in the way of replacing or creating the target (ANSI DOS
// path) with the source found at `from`.
CopyObstacle TargetObstacle(const DosPaths& paths, std::string_view target, const HostPath& from);

// "the target is read-only", ...; "" for None.
const char* DescribeCopyObstacle(CopyObstacle obstacle);

}  // namespace pache::linux
