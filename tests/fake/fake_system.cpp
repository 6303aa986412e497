/*
 * Implements the System interface for tests on top of a FakeProcess's virtual clock and a shared
 * FakeDesktop's instance locks, and records each sleep, allocation, lock request and reported
 * finding under one mutex. Every System override except ReportFinding calls process_.Gate() on
 * entry. Hooks are copied out under the lock and run after it is released, so a hook can call back
 * into this object without blocking on mutex_. Sleep moves the shared clock instead of waiting.
 * Memory comes from calloc and is tracked by address, so releasing an unknown block is counted
 * rather than freed.
 */
#include "tests/fake/fake_system.h"

#include <cstdlib>
#include <thread>

#include "tests/fake/fake_desktop.h"
#include "tests/fake/fake_process.h"

namespace pache {

FakeSystem::FakeSystem(FakeProcess& process, FakeDesktop& desktop)
    : process_(process), desktop_(desktop) {}

FakeSystem::~FakeSystem() {
  // Instance locks this object holds are handed back to the desktop before its blocks are freed.
  desktop_.ReleaseInstanceLocks(this);
  // Blocks still held end with the process.
  for (auto& [block, size] : blocks_) std::free(block);
}

// ------------------------------------------------------------------ clock

std::uint32_t FakeSystem::Tick() const { return process_.Tick(); }

void FakeSystem::SetTick(std::uint32_t tick) { process_.SetTick(tick); }

void FakeSystem::AdvanceTick(std::uint32_t milliseconds) { process_.AdvanceTick(milliseconds); }

void FakeSystem::AdvanceOnTickReads(std::vector<std::uint32_t> increments) {
  std::lock_guard lock(mutex_);
  // Replaces any increments still pending rather than appending to them.
  tickIncrements_.assign(increments.begin(), increments.end());
}

void FakeSystem::OnGetTickCount(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  tickHook_ = std::move(hook);
}

void FakeSystem::OnSleep(std::function<void(const SleepRecord&)> hook) {
  std::lock_guard lock(mutex_);
  sleepHook_ = std::move(hook);
}

// ---------------------------------------------------------------- records

std::vector<SleepRecord> FakeSystem::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

std::vector<std::uint32_t> FakeSystem::mainThreadSleeps() const {
  std::vector<std::uint32_t> result;
  // Filters a copy returned by sleeps(), so the lock is not held during the loop.
  for (const SleepRecord& record : sleeps()) {
    if (record.mainThread) result.push_back(record.milliseconds);
  }
  return result;
}

int FakeSystem::liveBlocks() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(blocks_.size());
}

int FakeSystem::badReleases() const {
  std::lock_guard lock(mutex_);
  return badReleases_;
}

std::vector<std::size_t> FakeSystem::allocations() const {
  std::lock_guard lock(mutex_);
  return allocations_;
}

std::vector<std::string> FakeSystem::lockRequests() const {
  std::lock_guard lock(mutex_);
  return lockRequests_;
}

// ----------------------------------------------------------------- System

InstanceLockResult FakeSystem::AcquireInstanceLock(const char* name) {
  process_.Gate();
  {
    std::lock_guard lock(mutex_);
    // A null name is recorded as an empty string, so the attempt still shows in lockRequests()
    // before it fails.
    lockRequests_.push_back(name != nullptr ? name : "");
  }
  if (name == nullptr) return InstanceLockResult::Failed;
  return desktop_.AcquireInstanceLock(name, this);
}

std::uint32_t FakeSystem::GetTickCount() {
  process_.Gate();
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    // Only main-thread reads use up an increment. With {0, 45}, the first read advances 0 and the
    // second advances 45, so a frame read before and after its work lasts 45 ms.
    if (process_.OnMainThread() && !tickIncrements_.empty()) {
      process_.AdvanceTick(tickIncrements_.front());
      tickIncrements_.pop_front();
    }
    hook = tickHook_;
  }
  // The hook runs outside the lock and before the clock is read, so a hook that moves the clock
  // changes this call's result.
  if (hook) hook();
  return process_.Tick();
}

void FakeSystem::Sleep(std::uint32_t milliseconds) {
  process_.Gate();
  SleepRecord record{milliseconds, process_.OnMainThread()};
  std::function<void(const SleepRecord&)> hook;
  {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(record);
    hook = sleepHook_;
  }
  // The clock is advanced before the hook runs, so the hook already sees the time after the sleep.
  process_.AdvanceTick(milliseconds);
  if (hook) hook(record);
  // The time passes at once, but a thread that the main thread waits for
  // gets the processor meanwhile, as it would during a real sleep.
  if (record.mainThread) std::this_thread::yield();
  process_.Gate();
}

bool FakeSystem::StartThread(void (*body)(void*), void* argument) {
  process_.Gate();
  if (body == nullptr) return false;
  return process_.StartThread(body, argument);
}

void* FakeSystem::Allocate(std::size_t size) {
  process_.Gate();
  std::lock_guard lock(mutex_);
  allocations_.push_back(size);
  // A zero-size request still gets a real one-byte block to track, while allocations_ and blocks_
  // keep the size as asked (0).
  void* block = std::calloc(size == 0 ? 1 : size, 1);
  if (block != nullptr) blocks_[block] = size;
  return block;
}

void FakeSystem::Release(void* block) {
  process_.Gate();
  // Releasing null does nothing and is not counted as a bad release.
  if (block == nullptr) return;
  std::lock_guard lock(mutex_);
  auto found = blocks_.find(block);
  // An address never allocated here, or one already released, is counted and left alone.
  if (found == blocks_.end()) {
    ++badReleases_;
    return;
  }
  blocks_.erase(found);
  std::free(block);
}

std::vector<FakeSystem::ReportedFinding> FakeSystem::findings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return findings_;
}

void FakeSystem::ReportFinding(const Finding& finding) {
  // The finding's texts are copied into owned strings and its fields are then blanked, so a kept
  // record never points into the caller's memory. A null tally becomes a default RunTally.
  ReportedFinding kept{finding, finding.path, finding.target, finding.reference, finding.expected,
                       finding.found, finding.tally != nullptr ? *finding.tally : RunTally()};
  kept.finding.path = kept.finding.target = kept.finding.reference = kept.finding.expected =
      kept.finding.found = "";
  kept.finding.tally = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  findings_.push_back(std::move(kept));
}

}  // namespace pache
