#include "platform/linux/process/system.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "platform/linux/files/replacement_file.h"
#include "platform/linux/process/instance_lock.h"

namespace pache::linux {

LinuxSystem::LinuxSystem(std::string prefixDirectory, FrontRequestHandler frontRequests,
                         FindingHandler findings, LockNoteHandler lockNotes)
    : prefixDirectory_(std::move(prefixDirectory)),
      frontRequests_(std::move(frontRequests)),
      findings_(std::move(findings)),
      lockNotes_(std::move(lockNotes)) {}

namespace {

// Records why the instance lock was not had.
InstanceLockResult Refuse(InstanceLockResult result, Failure why) {
  RecordFailure("CreateMutex", std::move(why));
  return result;
}

}  // namespace

InstanceLockResult LinuxSystem::AcquireInstanceLock(const char* name) {
  Failure why;
  std::string directory;
  LockTaken user = TakeUserLock(name, directory, why);
  if (user == LockTaken::HeldElsewhere) return Refuse(InstanceLockResult::AlreadyExists, why);
  if (user == LockTaken::Failed) return Refuse(InstanceLockResult::Failed, why);
  // Another user's folder where the user's lock belongs must not stop the
  // run: the prefix's lock still keeps two runs off one prefix.
  if (user == LockTaken::Unavailable && lockNotes_) lockNotes_(LockKind::User, why);

  Failure prefixWhy;
  LockTaken prefix = TakePrefixLock(prefixDirectory_, prefixWhy);
  if (prefix == LockTaken::HeldElsewhere) return Refuse(InstanceLockResult::AlreadyExists, prefixWhy);
  if (prefix == LockTaken::Failed) return Refuse(InstanceLockResult::Failed, prefixWhy);
  if (prefix == LockTaken::Held) {
    // What a killed run left is nobody's now.
    StartRemovingLeftovers(prefixDirectory_);
  } else if (prefixWhy.cause != Cause::NoPrefix && lockNotes_) {
    lockNotes_(LockKind::Prefix, prefixWhy);
  }
  if (user == LockTaken::Held && frontRequests_) ListenForFrontRequests(directory, frontRequests_);
  return InstanceLockResult::Acquired;
}

std::uint32_t LinuxSystem::GetTickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                               static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(milliseconds);
}

void LinuxSystem::Sleep(std::uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec left = {static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

void* RunThread(void* start) {
  ThreadStart copy = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  copy.body(copy.argument);
  return nullptr;
}

}  // namespace

bool LinuxSystem::StartThread(void (*body)(void*), void* argument) {
  if (body == nullptr) return false;
  auto* start = new (std::nothrow) ThreadStart{body, argument};
  if (start == nullptr) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return false;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int started = pthread_create(&thread, &attributes, RunThread, start);
  pthread_attr_destroy(&attributes);
  if (started != 0) delete start;
  return started == 0;
}

void* LinuxSystem::Allocate(std::size_t size) {
  void* block = std::calloc(1, size == 0 ? 1 : size);
  if (block == nullptr) RecordFailure("GlobalAlloc", HostFailure(Cause::NoMemory));
  return block;
}

void LinuxSystem::Release(void* block) { std::free(block); }

void LinuxSystem::ReportFinding(const Finding& finding) {
  Failure failure = TakeLastFailure();
  if (findings_) findings_(finding, failure);
}

}  // namespace pache::linux
