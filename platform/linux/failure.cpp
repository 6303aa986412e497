/*
 * Builds Failure records, maps errno values to a Cause, and keeps the last failure of each thread.
 * RecordFailure replaces the record and returns false, so a failing call can return its result
 * directly; TakeLastFailure hands the record over and resets it.
 */
#include "platform/linux/failure.h"

#include <errno.h>

#include <utility>

namespace pache::linux {

namespace {

// thread_local, so one thread's failure never replaces another's.
thread_local Failure lastFailure;

Cause CauseOfErrno(int error) {
  switch (error) {
    case ENOENT: return Cause::Missing;
    case ENOTDIR: return Cause::FolderMissing;
    case EEXIST: return Cause::Exists;
    case EISDIR: return Cause::IsFolder;
    case EACCES:
    case EPERM: return Cause::NoPermission;
    case EROFS: return Cause::ReadOnly;
    // On Linux EWOULDBLOCK equals EAGAIN, so EAGAIN is taken as ShareLocked too.
    case EWOULDBLOCK: return Cause::ShareLocked;
    case ENOSPC:
    case EDQUOT: return Cause::DiskFull;
    case ENOMEM: return Cause::NoMemory;
    case EFBIG:
    case EOVERFLOW: return Cause::TooLarge;
    default: return Cause::HostError;
  }
}

}  // namespace

Failure HostFailure(Cause cause, const std::string& hostPath, int error) {
  Failure failure;
  failure.cause = cause;
  failure.hostPath = hostPath;
  failure.error = error;
  return failure;
}

Failure ErrnoFailure(int error, const std::string& hostPath) {
  return HostFailure(CauseOfErrno(error), hostPath, error);
}

bool RecordFailure(const char* call, Failure failure) {
  failure.call = call;
  lastFailure = std::move(failure);
  return false;
}

Failure TakeLastFailure() {
  Failure taken = std::move(lastFailure);
  // A moved-from record is left in an unspecified state; assigning a fresh one makes the cause
  // None again.
  lastFailure = Failure();
  return taken;
}

}  // namespace pache::linux
