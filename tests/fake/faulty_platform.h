// Faults as data around any backend: wrappers that hand each call of the
// platform on to the backend inside, or fail it, as their FaultPlan says
// (the Nth call of a kind fails, once or from then on), and count the calls
// of each kind. The same wrappers serve the fake platform (FakePlatform
// hands the core its fakes inside them) and the Linux backend, so a fault
// sweep runs alike over both:
//
//   linux::LinuxPlatform machine(prefix, std::move(windows));
//   FaultyPlatform faulty(machine.platform());
//   faulty.files.FailNth(FileCall::Write, 2);
//   PatchSession session(faulty.platform());
//
// A failed call keeps the boundary's contract (platform.h): it gives the
// result that the call's comment names for a failure, changes nothing the
// backend holds, and leaves no handle behind. Every member may be called
// from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/platform.h"
#include "tests/fake/fault_plan.h"
#include "tests/fake/platform_calls.h"

namespace pache {

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}
  FaultPlan<FileCall>& faults() { return faults_; }

  // How each call fails. All but Write and Close are not handed on, so the
  // backend's files stay as they were: OpenForReading and CreateAlways give
  // kNoFile (nothing opened, the old file intact); GetSize
  // INVALID_FILE_SIZE; ReadFromStart, GetCurrentDirectory and GetFinalPath
  // 0, the buffer untouched; CopyFile, FlushCopies, SetAttributes and
  // CreateDirectory false, with nothing copied, flushed, set or made.
  FileHandle OpenForReading(const char* path) override;
  FileHandle CreateAlways(const char* path, std::uint32_t attributes) override;
  std::uint32_t GetSize(FileHandle file) override;
  std::uint32_t ReadFromStart(FileHandle file, void* buffer, std::uint32_t size) override;
  // A failed write of a file made by CreateAlways must keep that file from
  // being committed at its Close, whatever the backend: it is handed on as
  // a write the backend refuses (one byte from no bytes), so the backend
  // itself marks the file as failed, as it does for a write of its own that
  // fails.
  bool Write(FileHandle file, const void* bytes, std::uint32_t size) override;
  // A failed close still closes the backend's handle, so none is left
  // open; a file made by CreateAlways is first spoilt as a failed Write
  // spoils it, so its old content survives.
  bool Close(FileHandle file) override;
  bool CopyFile(const char* source, const char* target, bool failIfExists) override;
  bool FlushCopies() override;
  bool SetAttributes(const char* path, std::uint32_t attributes) override;
  bool CreateDirectory(const char* path) override;
  std::uint32_t GetCurrentDirectory(char* buffer, std::uint32_t size) override;
  std::uint32_t GetFinalPath(const char* path, char* buffer, std::uint32_t size) override;

 private:
  // Makes the backend keep a file made by CreateAlways from being committed.
  void Spoil(FileHandle file);
  bool IsBeingWritten(FileHandle file);

  FileSystem& inner_;
  FaultPlan<FileCall> faults_;
  std::mutex mutex_;
  std::set<FileHandle> writing_;  // handles that CreateAlways gave
};

// A failed call is not handed on: no key is opened or made, no value read
// or written, and *key, *type, *size and the data stay as they were.
// CloseKey cannot fail and is always handed on.
class FaultyRegistry : public Registry {
 public:
  explicit FaultyRegistry(Registry& inner) : inner_(inner) {}
  FaultPlan<RegistryCall>& faults() { return faults_; }

  bool OpenKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) override;
  bool CreateKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) override;
  bool QueryValue(RegKey key, const char* name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override;
  bool SetValue(RegKey key, const char* name, std::uint32_t type, const std::uint8_t* data,
                std::uint32_t size) override;
  void CloseKey(RegKey key) override;

 private:
  Registry& inner_;
  FaultPlan<RegistryCall> faults_;
};

// A failed call is not handed on: AcquireInstanceLock gives Failed with no
// lock taken, StartThread false with no thread started, Allocate null. The
// clock, sleeps, releases and findings cannot fail and are handed on.
class FaultySystem : public System {
 public:
  explicit FaultySystem(System& inner) : inner_(inner) {}
  FaultPlan<SystemCall>& faults() { return faults_; }

  InstanceLockResult AcquireInstanceLock(const char* name) override;
  std::uint32_t GetTickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  bool StartThread(void (*body)(void*), void* argument) override;
  void* Allocate(std::size_t size) override;
  void Release(void* block) override;
  void ReportFinding(const Finding& finding) override;

 private:
  System& inner_;
  FaultPlan<SystemCall> faults_;
};

// A whole platform inside the wrappers; its window system is handed to the
// core as it is.
class FaultyPlatform {
 public:
  explicit FaultyPlatform(Platform inner);
  FaultyPlatform(const FaultyPlatform&) = delete;
  FaultyPlatform& operator=(const FaultyPlatform&) = delete;

  Platform platform() { return Platform{fileSystem_, registry_, windows_, system_}; }

 private:
  FaultyFileSystem fileSystem_;
  FaultyRegistry registry_;
  WindowSystem& windows_;
  FaultySystem system_;

 public:
  // The plans: what is to fail, and the calls made so far.
  FaultPlan<FileCall>& files;
  FaultPlan<RegistryCall>& registry;
  FaultPlan<SystemCall>& system;
};

}  // namespace pache
