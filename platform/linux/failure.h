// Why a call of the Linux backend failed, recorded by the call where it
// failed, as Windows keeps a thread's last error: one record per thread,
// replaced by each call that fails and taken (read and cleared) when the
// core reports what it found. A call that succeeds leaves it as it was.
// The launcher tells it in words; suk plan tells the same record.
#pragma once

#include <cstdint>
#include <string>

namespace pache::linux {

enum class Cause : std::uint8_t {
  None,
  // A path and what it names.
  InvalidName,     // the path can name no file (a character no name holds, no name)
  NoDrive,         // the prefix has no such drive (or the path is a UNC path)
  FolderMissing,   // a folder on the way does not exist
  Missing,         // no such file
  Exists,          // the file or folder exists already
  IsFolder,        // a folder where a file is wanted
  NotRegularFile,  // a pipe, device or socket where a file is wanted
  TooLarge,        // larger than a file of its kind can be
  Shrank,          // the file became shorter while it was read
  NoPermission,    // the host refused access
  ReadOnly,        // the file is read-only
  Hidden,          // hidden or system, and the call did not ask for those bits
  ShareLocked,     // another open holds the file without sharing it
  SameFile,        // a copy onto its own source
  DiskFull,        // no space left, or the user's quota is used up
  NoMemory,
  HostError,       // anything else the host said (error says what)
  BadHandle,       // a handle that is not open (a fault of the caller)
  // The registry.
  NoPrefix,        // the prefix folder does not exist
  RootInNoFile,    // HKEY_PERFORMANCE_DATA, HKEY_DYN_DATA: kept in no file
  LeadingBackslash,  // a subkey from a root other than HKEY_CLASSES_ROOT starts with "\"
  HiveMissing,     // the hive file does not exist
  NotAHive,        // the hive file cannot be read or is no registry file
  KeyMissing,      // `detail`: the deepest key found; `missing`: the first one not
  KeyGone,         // an open key was removed from the file meanwhile
  ValueMissing,    // `detail`: the key, as its hive spells it
  NoAccess,        // the key was opened without the right the call needs
  HiveReadOnly,    // the hive file is read-only, so no key of it opens for writing
  FolderReadOnly,  // the hive's folder cannot be written, so neither can the hive
  BufferTooSmall,  // `detail`: the size that was needed
  WineServerRunning,  // a wineserver started for the prefix (`detail`: its folder):
                      // the hive was not written
  // The process.
  HeldElsewhere,   // another run holds the lock at `hostPath` (`detail`: its pid, when known)
};

struct Failure {
  Cause cause = Cause::None;
  std::string call;      // the call that failed: "CopyFile", "RegOpenKeyEx", ...
  std::string subject;   // what it was asked about, as the caller gave it: a DOS
                         // path or a key ("HKEY_LOCAL_MACHINE\Software\..."), ANSI
  std::string hostPath;  // the file of this machine where it failed, when one
  int error = 0;         // the host's errno, when the host said no
  std::string detail;    // what the cause needs besides (see Cause)
  std::string missing;   // KeyMissing: the first subkey that does not exist
  std::string value;     // the name of the registry value a call was asked for
  bool redirected = false;  // a key sought in the 32-bit view of a 64-bit prefix
};

// A failure of `cause` at `hostPath`, with the errno it came with.
Failure HostFailure(Cause cause, const std::string& hostPath = {}, int error = 0);
// A failure that the host's errno `error` explains.
Failure ErrnoFailure(int error, const std::string& hostPath);

// Replaces this thread's record with `failure`, whose call is `call`.
// Returns false, for a failing call to return.
bool RecordFailure(const char* call, Failure failure);
// This thread's record, then cleared.
Failure TakeLastFailure();

}  // namespace pache::linux
