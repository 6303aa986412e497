/*
 * Works out, without changing anything, what would stop a copy from one DOS path to another in the
 * prefix. Each path is resolved through DosPaths to a host path, and the file's DOS attributes are
 * read there. SourceObstacle must run first because it fills `from`, which TargetObstacle compares
 * with the target to catch a copy onto itself. DescribeCopyObstacle turns each result into the
 * words shown to the user.
 */
#include "platform/linux/launcher/copy_obstacle.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/linux/files/dos_attributes.h"
#include "platform/win32.h"

namespace pache::linux {

CopyObstacle SourceObstacle(const DosPaths& paths, std::string_view source, HostPath& from) {
  std::uint32_t attributes = 0;
  // A path that does not resolve and a file whose attributes cannot be read both count as missing,
  // so `from` is only of use when the result is not SourceMissing.
  if (paths.Resolve(source, from) != PathLookup::Found ||
      !ReadAttributes(from.host, from.name, attributes))
    return CopyObstacle::SourceMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CopyObstacle::SourceIsFolder;
  if (access(from.host.c_str(), R_OK) != 0) return CopyObstacle::SourceUnreadable;
  return CopyObstacle::None;
}

CopyObstacle TargetObstacle(const DosPaths& paths, std::string_view target, const HostPath& from) {
  HostPath to;
  switch (paths.Resolve(target, to)) {
    case PathLookup::Found: {
      std::uint32_t attributes = 0;
      // The error of equivalent is not looked at: when the comparison fails it yields false and
      // the checks go on.
      std::error_code error;
      if (!ReadAttributes(to.host, to.name, attributes)) return CopyObstacle::TargetUnreadable;
      // The order decides what is reported: a hidden, read-only file is told as read-only, and a
      // folder as a folder whatever its other attributes.
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CopyObstacle::TargetIsFolder;
      if (attributes & FILE_ATTRIBUTE_READONLY) return CopyObstacle::TargetReadOnly;
      if (attributes & FILE_ATTRIBUTE_HIDDEN) return CopyObstacle::TargetHidden;
      // Two DOS paths that lead through different drives to one host file are caught here, before
      // the write check.
      if (std::filesystem::equivalent(from.host, to.host, error)) return CopyObstacle::SameFile;
      if (access(to.host.c_str(), W_OK) != 0) return CopyObstacle::TargetUnwritable;
      return CopyObstacle::None;
    }
    // The target does not exist yet but its folder does: the copy creates it, so nothing stands in
    // the way.
    case PathLookup::LastMissing:
      return CopyObstacle::None;
    case PathLookup::InvalidName:
      return CopyObstacle::TargetInvalidName;
    // Falls out of the switch to TargetFolderMissing below.
    case PathLookup::PathNotFound:
      break;
  }
  return CopyObstacle::TargetFolderMissing;
}

const char* DescribeCopyObstacle(CopyObstacle obstacle) {
  switch (obstacle) {
    case CopyObstacle::None: return "";
    case CopyObstacle::SourceMissing: return "the source is missing";
    case CopyObstacle::SourceIsFolder: return "the source is a folder";
    case CopyObstacle::SourceUnreadable: return "the source cannot be read";
    case CopyObstacle::TargetUnreadable: return "the target cannot be read";
    case CopyObstacle::TargetIsFolder: return "the target is a folder";
    case CopyObstacle::TargetReadOnly: return "the target is read-only";
    case CopyObstacle::TargetHidden: return "the target is hidden";
    case CopyObstacle::SameFile: return "the source and the target are the same file";
    case CopyObstacle::TargetUnwritable: return "the target cannot be written";
    case CopyObstacle::TargetInvalidName: return "the target is not a valid name";
    case CopyObstacle::TargetFolderMissing: return "the target's folder is missing";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

}  // namespace pache::linux
