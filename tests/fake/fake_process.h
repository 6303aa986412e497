// The process that a fake platform stands for: its main thread, the threads
// it started, its virtual clock, and its end.
//
// The end of a real process stops every other thread wherever it is. A test
// models that with End(): from then on a thread other than the main thread
// that enters a fake platform call never comes back from it (it waits
// forever on an object that is deliberately never freed), so a copy worker
// left running by a closed main window cannot touch freed memory once the
// test's objects go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace pache {

class FakeProcess {
 public:
  // The constructing thread is the process's main thread.
  FakeProcess();
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;

  bool OnMainThread() const;

  // The virtual tick count (GetTickCount); wraps at 2^32.
  std::uint32_t Tick() const;
  void SetTick(std::uint32_t tick);
  void AdvanceTick(std::uint32_t milliseconds);

  // Starts a detached thread running body(argument). False when the thread
  // cannot be started.
  bool StartThread(void (*body)(void*), void* argument);

  // Returns once every thread that StartThread started has finished, or
  // stopped for good (End), or is held (HoldUntilEnd).
  void WaitForThreads();
  // As WaitForThreads, but gives up after `timeout`: true when done.
  bool WaitForThreadsFor(std::chrono::milliseconds timeout);

  // Threads started and not finished (stopped and held ones included).
  int RunningThreads() const;

  // Ends the process for every thread but the main one; see above. Threads
  // that are held go on to stop. Does not wait: see WaitForThreads.
  void End();
  bool Ended() const;

  // Called at the entry (and after any wait) of every fake platform call:
  // on a thread other than the main thread of an ended process it never
  // returns.
  void Gate();

  // On a thread other than the main thread: waits until the process ends,
  // then stops there for good. Models a thread that is still inside a call
  // when the process ends. Returns at once on the main thread.
  void HoldUntilEnd();

 private:
  // What the threads report to, shared with each of them: a thread that
  // reports its end or its stop may still be leaving the mutex when the
  // main thread, seeing the report, frees the process.
  struct Threads {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> ended{false};
    int running = 0;
    int stopped = 0;
    int held = 0;
  };

  [[noreturn]] static void Stop(const std::shared_ptr<Threads>& threads, bool counted,
                                std::unique_lock<std::mutex>& lock);
  static void ThreadFinished(const std::shared_ptr<Threads>& threads);

  const std::thread::id mainThread_;
  std::atomic<std::uint32_t> tick_{0};
  const std::shared_ptr<Threads> threads_ = std::make_shared<Threads>();
};

}  // namespace pache
