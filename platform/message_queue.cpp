/*
 * Serves cross-thread calls and posted messages under one mutex that guards all queue state. A
 * queued call is a PendingCall shared between the waiting caller and the deque; its state moves
 * from Waiting to Running when the owner takes it and then to Done, or from Waiting straight to
 * Failed, and each change is made under the mutex and announced on callDone_. Wake runs the pump's
 * hook after every enqueue.
 */
#include "platform/message_queue.h"

#include <utility>

namespace pache {

// Shared by shared_ptr, so the record outlives both the deque entry and a CallLater caller that
// has already returned.
struct MessageQueue::PendingCall {
  enum class State { Waiting, Running, Done, Failed };
  WindowHandle window = 0;
  std::function<void()> work;
  State state = State::Waiting;
};

// Fixed for the queue's lifetime; every owner-only check compares against this id.
MessageQueue::MessageQueue() : owner_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() { Shutdown(); }

bool MessageQueue::IsOwnerThread() const { return std::this_thread::get_id() == owner_; }

void MessageQueue::Post(const Message& message) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(message);
  }
  Wake();
}

void MessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    quitPending_ = true;
    quitCode_ = exitCode;
  }
  Wake();
}

bool MessageQueue::RunCalls() {
  if (!IsOwnerThread()) return false;
  bool ran = false;
  std::shared_ptr<PendingCall> call;
  while (TakeCall(call)) {
    // Runs with mutex_ released, so `work` may itself Post, Call or CallLater, which take the
    // non-recursive mutex again.
    call->work();
    std::lock_guard lock(mutex_);
    // Set under the lock so Call's wait predicate sees it; notify_all because several callers may
    // wait on different calls through the one condition variable.
    call->state = PendingCall::State::Done;
    callDone_.notify_all();
    ran = true;
  }
  return ran;
}

bool MessageQueue::Peek(Message* message) {
  if (!IsOwnerThread()) return false;
  RunCalls();
  std::lock_guard lock(mutex_);
  if (!posted_.empty()) {
    *message = posted_.front();
    posted_.pop_front();
    return true;
  }
  if (quitPending_) {
    // Cleared on hand-out, so one PostQuit yields exactly one WM_QUIT.
    quitPending_ = false;
    *message = Message{0, WM_QUIT, static_cast<std::uintptr_t>(quitCode_), 0};
    return true;
  }
  return false;
}

// Takes the first waiting call that may still run, failing those whose
// window is gone on the way.
bool MessageQueue::TakeCall(std::shared_ptr<PendingCall>& call) {
  std::lock_guard lock(mutex_);
  while (!calls_.empty()) {
    call = std::move(calls_.front());
    calls_.pop_front();
    if (forgotten_.count(call->window) == 0) {
      // Once out of calls_, ForgetWindow and Shutdown no longer reach the call, so a taken call
      // always finishes as Done.
      call->state = PendingCall::State::Running;
      return true;
    }
    FailCall(*call);
  }
  return false;
}

bool MessageQueue::Queue(WindowHandle window, std::function<void()> work,
                         std::shared_ptr<PendingCall>* queued) {
  // On the owner thread shutDown_ is not consulted: only a forgotten window stops an inline call,
  // and *queued stays null.
  if (IsOwnerThread()) {
    {
      std::lock_guard lock(mutex_);
      if (forgotten_.count(window) != 0) return false;
    }
    work();
    return true;
  }
  auto call = std::make_shared<PendingCall>();
  call->window = window;
  call->work = std::move(work);
  {
    std::lock_guard lock(mutex_);
    // Checking and pushing under one lock leaves no gap in which ForgetWindow or Shutdown could
    // miss the new call and leave its caller waiting.
    if (shutDown_ || forgotten_.count(window) != 0) return false;
    calls_.push_back(call);
  }
  Wake();
  *queued = std::move(call);
  return true;
}

void MessageQueue::CallLater(WindowHandle window, std::function<void()> work) {
  std::shared_ptr<PendingCall> queued;
  Queue(window, std::move(work), &queued);
}

bool MessageQueue::Call(WindowHandle window, std::function<void()> work) {
  std::shared_ptr<PendingCall> call;
  if (!Queue(window, std::move(work), &call)) return false;
  // Queue succeeded without handing out a record only in the inline case.
  if (call == nullptr) return true;  // ran on the owner thread
  std::unique_lock lock(mutex_);
  // A call the owner has taken always completes: the caller's `work` may
  // refer to its stack, so it never returns while the owner runs it.
  callDone_.wait(lock, [&] {
    return call->state == PendingCall::State::Done || call->state == PendingCall::State::Failed;
  });
  // Failed means `work` never ran.
  return call->state == PendingCall::State::Done;
}

// Every caller already holds mutex_.
void MessageQueue::FailCall(PendingCall& call) {
  call.state = PendingCall::State::Failed;
  callDone_.notify_all();
}

void MessageQueue::ForgetWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  // Never erased, so the handle stays forgotten for the queue's lifetime, inline calls included.
  forgotten_.insert(window);
  for (auto it = calls_.begin(); it != calls_.end();) {
    if ((*it)->window == window) {
      FailCall(**it);
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
}

void MessageQueue::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  // A call the owner is running is no longer here and still completes.
  for (auto& call : calls_) FailCall(*call);
  calls_.clear();
}

std::size_t MessageQueue::WaitingCalls() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

void MessageQueue::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

void MessageQueue::Wake() {
  std::function<void()> wakeup;
  {
    std::lock_guard lock(mutex_);
    // The hook is copied under the lock and run outside it, so a hook that posts or peeks cannot
    // deadlock, and a concurrent SetWakeup only affects later wakes.
    wakeup = wakeup_;
  }
  if (wakeup) wakeup();
}

}  // namespace pache
