#include "tests/fake/fake_process.h"

#include <system_error>

namespace pache {

namespace {
// The process whose StartThread started the calling thread, if any: only
// those threads count in WaitForThreads.
thread_local const FakeProcess* startedBy = nullptr;
}  // namespace

FakeProcess::FakeProcess() : mainThread_(std::this_thread::get_id()) {}

bool FakeProcess::OnMainThread() const { return std::this_thread::get_id() == mainThread_; }

std::uint32_t FakeProcess::Tick() const { return tick_.load(); }

void FakeProcess::SetTick(std::uint32_t tick) { tick_.store(tick); }

void FakeProcess::AdvanceTick(std::uint32_t milliseconds) { tick_.fetch_add(milliseconds); }

bool FakeProcess::StartThread(void (*body)(void*), void* argument) {
  std::shared_ptr<Threads> threads = threads_;
  {
    std::lock_guard lock(threads->mutex);
    ++threads->running;
  }
  try {
    std::thread([this, threads, body, argument] {
      startedBy = this;
      body(argument);
      ThreadFinished(threads);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    ThreadFinished(threads);
    return false;
  }
}

void FakeProcess::ThreadFinished(const std::shared_ptr<Threads>& threads) {
  std::lock_guard lock(threads->mutex);
  --threads->running;
  threads->changed.notify_all();
}

void FakeProcess::WaitForThreads() {
  Threads& t = *threads_;
  std::unique_lock lock(t.mutex);
  t.changed.wait(lock, [&t] { return t.running == t.stopped + t.held; });
}

bool FakeProcess::WaitForThreadsFor(std::chrono::milliseconds timeout) {
  Threads& t = *threads_;
  std::unique_lock lock(t.mutex);
  return t.changed.wait_for(lock, timeout, [&t] { return t.running == t.stopped + t.held; });
}

int FakeProcess::RunningThreads() const {
  std::lock_guard lock(threads_->mutex);
  return threads_->running;
}

void FakeProcess::End() {
  std::lock_guard lock(threads_->mutex);
  threads_->ended.store(true);
  threads_->changed.notify_all();
}

bool FakeProcess::Ended() const { return threads_->ended.load(); }

void FakeProcess::Gate() {
  if (!threads_->ended.load() || OnMainThread()) return;
  // Held here: the process may be freed once this thread has stopped.
  std::shared_ptr<Threads> threads = threads_;
  std::unique_lock lock(threads->mutex);
  Stop(threads, startedBy == this, lock);
}

void FakeProcess::HoldUntilEnd() {
  if (OnMainThread()) return;
  const bool counted = startedBy == this;
  // Held here: the process may be freed once this thread is held.
  std::shared_ptr<Threads> threads = threads_;
  std::unique_lock lock(threads->mutex);
  if (counted) ++threads->held;
  threads->changed.notify_all();
  threads->changed.wait(lock, [&threads] { return threads->ended.load(); });
  if (counted) --threads->held;
  Stop(threads, counted, lock);
}

void FakeProcess::Stop(const std::shared_ptr<Threads>& threads, bool counted,
                       std::unique_lock<std::mutex>& lock) {
  if (counted) ++threads->stopped;
  threads->changed.notify_all();
  lock.unlock();
  // From here on nothing of the process is touched: it may be freed while
  // the thread waits. The parking place is never freed, and neither is the
  // threads' record that this thread holds.
  struct ParkingPlace {
    std::mutex mutex;
    std::condition_variable never;
  };
  static ParkingPlace* const place = new ParkingPlace;
  std::unique_lock parked(place->mutex);
  for (;;) place->never.wait(parked);
}

}  // namespace pache
