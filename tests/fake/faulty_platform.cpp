/*
 * Wraps each platform interface so that every call either goes on to the backend inside or fails
 * as the wrapper's FaultPlan says. Every call that can fail asks ShouldFail first, which also
 * counts it, and a failed call returns the failure value without reaching the backend. The file
 * wrapper also tracks, under its own mutex, the handles CreateAlways gave, so that a failed Write
 * or Close on such a handle can spoil the file through the backend itself. FaultyPlatform builds
 * one wrapper per part of an inner Platform and exposes their plans.
 */
#include "tests/fake/faulty_platform.h"

namespace pache {

// ------------------------------------------------------------- FileSystem

void FaultyFileSystem::Spoil(FileHandle file) {
  // No bytes to write one byte from: every backend refuses it.
  inner_.Write(file, nullptr, 1);
}

// writing_ is shared by calls from any thread, so every read and change of it takes mutex_.
bool FaultyFileSystem::IsBeingWritten(FileHandle file) {
  std::lock_guard lock(mutex_);
  return writing_.count(file) != 0;
}

FileHandle FaultyFileSystem::OpenForReading(const char* path) {
  // ShouldFail counts this call before deciding, so a failed call still shows in CallCount.
  if (faults_.ShouldFail(FileCall::OpenForReading)) return kNoFile;
  return inner_.OpenForReading(path);
}

FileHandle FaultyFileSystem::CreateAlways(const char* path, std::uint32_t attributes) {
  if (faults_.ShouldFail(FileCall::CreateAlways)) return kNoFile;
  FileHandle file = inner_.CreateAlways(path, attributes);
  // Only a handle the backend really gave is tracked; a failed create adds nothing, so kNoFile
  // never enters the set.
  if (file != kNoFile) {
    std::lock_guard lock(mutex_);
    writing_.insert(file);
  }
  return file;
}

std::uint32_t FaultyFileSystem::GetSize(FileHandle file) {
  if (faults_.ShouldFail(FileCall::GetSize)) return INVALID_FILE_SIZE;
  return inner_.GetSize(file);
}

std::uint32_t FaultyFileSystem::ReadFromStart(FileHandle file, void* buffer, std::uint32_t size) {
  if (faults_.ShouldFail(FileCall::ReadFromStart)) return 0;
  return inner_.ReadFromStart(file, buffer, size);
}

bool FaultyFileSystem::Write(FileHandle file, const void* bytes, std::uint32_t size) {
  // On a fault, only a file from CreateAlways is spoilt; a failed write to any other handle just
  // returns false and leaves the backend untouched.
  if (!faults_.ShouldFail(FileCall::Write)) return inner_.Write(file, bytes, size);
  if (IsBeingWritten(file)) Spoil(file);
  return false;
}

bool FaultyFileSystem::Close(FileHandle file) {
  // The handle leaves writing_ whatever the plan decides, so the set only ever holds handles from
  // CreateAlways that are still open.
  bool writing = false;
  {
    std::lock_guard lock(mutex_);
    writing = writing_.erase(file) != 0;
  }
  if (!faults_.ShouldFail(FileCall::Close)) return inner_.Close(file);
  // Spoiling comes before the backend's close, so the backend has already marked the file as
  // failed when its Close decides whether to commit it.
  if (writing) Spoil(file);
  // The backend's result is ignored: the handle is closed so none is left open, and the caller
  // sees false either way.
  inner_.Close(file);
  return false;
}

bool FaultyFileSystem::CopyFile(const char* source, const char* target, bool failIfExists) {
  if (faults_.ShouldFail(FileCall::CopyFile)) return false;
  return inner_.CopyFile(source, target, failIfExists);
}

bool FaultyFileSystem::FlushCopies() {
  if (faults_.ShouldFail(FileCall::FlushCopies)) return false;
  return inner_.FlushCopies();
}

bool FaultyFileSystem::SetAttributes(const char* path, std::uint32_t attributes) {
  if (faults_.ShouldFail(FileCall::SetAttributes)) return false;
  return inner_.SetAttributes(path, attributes);
}

bool FaultyFileSystem::CreateDirectory(const char* path) {
  if (faults_.ShouldFail(FileCall::CreateDirectory)) return false;
  return inner_.CreateDirectory(path);
}

std::uint32_t FaultyFileSystem::GetCurrentDirectory(char* buffer, std::uint32_t size) {
  if (faults_.ShouldFail(FileCall::GetCurrentDirectory)) return 0;
  return inner_.GetCurrentDirectory(buffer, size);
}

std::uint32_t FaultyFileSystem::GetFinalPath(const char* path, char* buffer, std::uint32_t size) {
  if (faults_.ShouldFail(FileCall::GetFinalPath)) return 0;
  return inner_.GetFinalPath(path, buffer, size);
}

// --------------------------------------------------------------- Registry

bool FaultyRegistry::OpenKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) {
  if (faults_.ShouldFail(RegistryCall::OpenKey)) return false;
  return inner_.OpenKey(root, subkey, access, key);
}

bool FaultyRegistry::CreateKey(RegKey root, const char* subkey, std::uint32_t access,
                               RegKey* key) {
  if (faults_.ShouldFail(RegistryCall::CreateKey)) return false;
  return inner_.CreateKey(root, subkey, access, key);
}

bool FaultyRegistry::QueryValue(RegKey key, const char* name, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) {
  if (faults_.ShouldFail(RegistryCall::QueryValue)) return false;
  return inner_.QueryValue(key, name, type, data, size);
}

bool FaultyRegistry::SetValue(RegKey key, const char* name, std::uint32_t type,
                              const std::uint8_t* data, std::uint32_t size) {
  if (faults_.ShouldFail(RegistryCall::SetValue)) return false;
  return inner_.SetValue(key, name, type, data, size);
}

// CloseKey never asks the plan, so it is neither failed nor counted.
void FaultyRegistry::CloseKey(RegKey key) { inner_.CloseKey(key); }

// ----------------------------------------------------------------- System

InstanceLockResult FaultySystem::AcquireInstanceLock(const char* name) {
  if (faults_.ShouldFail(SystemCall::AcquireInstanceLock)) return InstanceLockResult::Failed;
  return inner_.AcquireInstanceLock(name);
}

// The clock, sleeps, releases and findings skip the plan, so CallCount never includes them.
std::uint32_t FaultySystem::GetTickCount() { return inner_.GetTickCount(); }

void FaultySystem::Sleep(std::uint32_t milliseconds) { inner_.Sleep(milliseconds); }

bool FaultySystem::StartThread(void (*body)(void*), void* argument) {
  if (faults_.ShouldFail(SystemCall::StartThread)) return false;
  return inner_.StartThread(body, argument);
}

void* FaultySystem::Allocate(std::size_t size) {
  if (faults_.ShouldFail(SystemCall::Allocate)) return nullptr;
  return inner_.Allocate(size);
}

void FaultySystem::Release(void* block) { inner_.Release(block); }

void FaultySystem::ReportFinding(const Finding& finding) { inner_.ReportFinding(finding); }

// --------------------------------------------------------------- Platform

FaultyPlatform::FaultyPlatform(Platform inner)
    : fileSystem_(inner.files),
      registry_(inner.registry),
      windows_(inner.windows),
      system_(inner.system),
      files(fileSystem_.faults()),
      registry(registry_.faults()),
      system(system_.faults()) {}

}  // namespace pache
