/*
 * Host services for the program: a per-user lock file in the runtime directory that keeps a single
 * instance and records its holder's process id, a millisecond tick count from the monotonic clock,
 * sleeping, detached threads, zeroed allocation, and findings passed on to a handler.
 */
#include "platform/linux/system.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/linux/user_runtime_dir.h"

namespace pache::host {

HostSystem::HostSystem(FrontRequestHandler frontRequests, FindingHandler findings)
    : frontRequests_(std::move(frontRequests)), findings_(std::move(findings)) {}

namespace {

bool InstanceLockPath(const char* name, std::string& path) {
  std::string directory;
  // A name with a slash is refused, so the lock file stays directly inside the runtime directory.
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr ||
      !UserRuntimeDirectory(directory))
    return false;
  path = directory + "/" + name + ".lock";
  return true;
}

}  // namespace

// 0 when there is no lock file, it cannot be read, or it is empty; otherwise the number the holder
// wrote.
long InstanceLockHolder(const char* name) {
  std::string path;
  if (!InstanceLockPath(name, path)) return 0;
  // O_NOFOLLOW refuses a symbolic link placed at the lock path.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char text[32] = {};
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

InstanceLockResult HostSystem::AcquireInstanceLock(const char* name) {
  std::string path;
  if (!InstanceLockPath(name, path)) return InstanceLockResult::Failed;
  std::string directory = path.substr(0, path.rfind('/'));
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLockResult::Failed;
  int locked;
  // LOCK_NB makes a second copy fail at once instead of waiting; an interrupted call is simply
  // tried again.
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // EWOULDBLOCK means another process holds the lock; any other error is a plain failure.
    bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? InstanceLockResult::AlreadyExists : InstanceLockResult::Failed;
  }
  // The descriptor stays open, and the lock held, until the process ends.
  // It names its holder for a later copy's message.
  std::string pid = std::to_string(getpid()) + "\n";
  // A failed write only leaves the number out of that message.
  if (ftruncate(fd, 0) == 0) [[maybe_unused]] ssize_t written = write(fd, pid.data(), pid.size());
  // Only the process that holds the lock starts listening from here.
  if (frontRequests_) ListenForFrontRequests(directory, frontRequests_);
  return InstanceLockResult::Acquired;
}

std::uint32_t HostSystem::GetTickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                               static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  // Truncated to 32 bits, the count wraps every 2^32 ms, about 49.7 days.
  return static_cast<std::uint32_t>(milliseconds);
}

void HostSystem::Sleep(std::uint32_t milliseconds) {
  // A zero wait gives up the processor instead of sleeping.
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes {1 s, 500000000 ns}.
  timespec left = {static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep stores the time left in `left`, so an interrupted sleep resumes with only the
  // remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

void* RunThread(void* start) {
  // The thread copies the block and frees it, taking over its ownership.
  ThreadStart copy = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  copy.body(copy.argument);
  return nullptr;
}

}  // namespace

bool HostSystem::StartThread(void (*body)(void*), void* argument) {
  if (body == nullptr) return false;
  auto* start = new (std::nothrow) ThreadStart{body, argument};
  if (start == nullptr) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return false;
  }
  // Detached: never joined, its resources are freed when it ends.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int started = pthread_create(&thread, &attributes, RunThread, start);
  pthread_attr_destroy(&attributes);
  // RunThread never ran, so the block is freed here instead.
  if (started != 0) delete start;
  return started == 0;
}

// A zero size is raised to 1 so that it still asks for a real block; calloc zeroes its memory.
void* HostSystem::Allocate(std::size_t size) { return std::calloc(1, size == 0 ? 1 : size); }

void HostSystem::Release(void* block) { std::free(block); }

void HostSystem::ReportFinding(const Finding& finding) {
  if (findings_) findings_(finding);
}

}  // namespace pache::host
