#include "platform/linux/process/system.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/linux/files/replacement_file.h"
#include "platform/linux/process/user_runtime_dir.h"

namespace pache::linux {

LinuxSystem::LinuxSystem(std::string prefixDirectory, FrontRequestHandler frontRequests,
                       FindingHandler findings)
    : prefixDirectory_(std::move(prefixDirectory)),
      frontRequests_(std::move(frontRequests)),
      findings_(std::move(findings)) {}

namespace {

bool InstanceLockPath(const char* name, std::string& path) {
  std::string directory;
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr ||
      !UserRuntimeDirectory(directory))
    return false;
  path = directory + "/" + name + ".lock";
  return true;
}

// Takes the lock of the file at `path`, opened with `flags`; `fd` holds it.
InstanceLockResult LockFile(const std::string& path, int flags, int& fd) {
  fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return InstanceLockResult::Failed;
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return InstanceLockResult::Acquired;
  bool held = errno == EWOULDBLOCK;
  close(fd);
  fd = -1;
  return held ? InstanceLockResult::AlreadyExists : InstanceLockResult::Failed;
}

// The process id that the holder of the lock file at `path` wrote into
// it; empty when none can be read.
std::string LockHolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  char text[32] = {};
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  return pid > 0 ? std::to_string(pid) : std::string();
}

// Records why the lock at `path` was not had.
InstanceLockResult Refuse(InstanceLockResult result, const std::string& path, int error) {
  Failure why = result == InstanceLockResult::AlreadyExists ? HostFailure(Cause::HeldElsewhere, path)
                                                            : ErrnoFailure(error, path);
  if (result == InstanceLockResult::AlreadyExists) why.detail = LockHolder(path);
  RecordFailure("CreateMutex", std::move(why));
  return result;
}

}  // namespace

InstanceLockResult LinuxSystem::AcquireInstanceLock(const char* name) {
  std::string path;
  if (!InstanceLockPath(name, path)) return Refuse(InstanceLockResult::Failed, "/tmp", errno);
  std::string directory = path.substr(0, path.rfind('/'));
  int userLock = -1;
  InstanceLockResult user = LockFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, userLock);
  if (user != InstanceLockResult::Acquired) return Refuse(user, path, errno);
  // Whoever runs it, root or the prefix's owner, one run at a time works on
  // a prefix: the lock is on the prefix folder itself, which every user who
  // can use the prefix can open, and which leaves nothing behind. A prefix
  // that does not exist holds nothing to protect.
  int prefixLock = -1;
  InstanceLockResult prefix = LockFile(prefixDirectory_, O_RDONLY | O_DIRECTORY, prefixLock);
  bool noPrefix = prefix == InstanceLockResult::Failed && errno == ENOENT;
  if (!noPrefix) {
    if (prefix != InstanceLockResult::Acquired) {
      int error = errno;
      close(userLock);
      return Refuse(prefix, prefixDirectory_, error);
    }
    // What a killed run left is nobody's now.
    StartRemovingLeftovers(prefixDirectory_);
  }
  // The descriptors stay open, and the locks held, until the process ends.
  // The user's names its holder for a later copy's message.
  std::string pid = std::to_string(getpid()) + "\n";
  // A failed write only leaves the number out of that message.
  if (ftruncate(userLock, 0) == 0) [[maybe_unused]] ssize_t written = write(userLock, pid.data(), pid.size());
  if (frontRequests_) ListenForFrontRequests(directory, frontRequests_);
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
