// The kinds of platform call that can fail, as the fakes record them and as
// the fault wrappers (faulty_platform.h) count and fail them.
#pragma once

namespace pache {

enum class FileCall {
  OpenForReading,
  CreateAlways,
  GetSize,
  ReadFromStart,
  Write,
  Close,
  CopyFile,
  FlushCopies,
  SetAttributes,
  CreateDirectory,
  GetCurrentDirectory,
  GetFinalPath,
};
inline constexpr int kFileCallKinds = static_cast<int>(FileCall::GetFinalPath) + 1;

enum class RegistryCall { OpenKey, CreateKey, QueryValue, SetValue };

enum class SystemCall { AcquireInstanceLock, StartThread, Allocate };

}  // namespace pache
