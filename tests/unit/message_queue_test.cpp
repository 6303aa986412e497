/*
 * Tests MessageQueue, which holds posted messages and one quit message for an owner thread, here
 * always the test's own thread. Other threads run closures on the owner through Call, which blocks
 * until the closure ran, or CallLater, which returns at once. Waiting calls run when the owner
 * calls Peek or RunCalls, and Peek runs them before it hands out a message. ForgetWindow and
 * Shutdown end the calls for one window or for all of them, releasing blocked callers with false.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace pache {
namespace {

using namespace std::chrono_literals;

// Handles are plain values; the second one shows that forgetting one window leaves another
// window's calls alone.
constexpr WindowHandle kWindow = 0x100;
constexpr WindowHandle kOtherWindow = 0x200;

// Waits (in real time) until `queue` holds `count` calls from other threads.
void WaitForCalls(const MessageQueue& queue, std::size_t count) {
  while (queue.WaitingCalls() != count) std::this_thread::sleep_for(1ms);
}

TEST(MessageQueueTest, PostedMessagesComeInOrderAndQuitComesLast) {
  MessageQueue queue;
  queue.Post(Message{kWindow, WM_TIMER, 1, 0});
  // The quit is posted between two messages but is handed out after both of them, and only once.
  queue.PostQuit(7);
  queue.Post(Message{kWindow, WM_TIMER, 2, 0});

  Message message;
  ASSERT_TRUE(queue.Peek(&message));
  EXPECT_EQ(message.wParam, 1u);
  ASSERT_TRUE(queue.Peek(&message));
  EXPECT_EQ(message.wParam, 2u);
  ASSERT_TRUE(queue.Peek(&message));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_FALSE(queue.Peek(&message)) << "the quit message is handed out once";
}

TEST(MessageQueueTest, OnlyTheOwnerThreadTakesMessages) {
  MessageQueue queue;
  queue.Post(Message{kWindow, WM_TIMER, 0, 0});
  bool tookElsewhere = std::async(std::launch::async, [&] {
                         Message message;
                         return queue.Peek(&message);
                       }).get();
  EXPECT_FALSE(tookElsewhere);
  Message message;
  EXPECT_TRUE(queue.Peek(&message));
}

TEST(MessageQueueTest, CrossThreadCallWaitsForThePumpAndRunsOnTheOwner) {
  MessageQueue queue;
  std::thread::id ranOn;
  std::atomic<bool> returned{false};
  auto caller = std::async(std::launch::async, [&] {
    bool ran = queue.Call(kWindow, [&] { ranOn = std::this_thread::get_id(); });
    returned = true;
    return ran;
  });
  WaitForCalls(queue, 1);
  // WaitForCalls only proves that the call is queued; this pause gives a Call that did not block
  // time to set returned.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(returned) << "the caller must wait until the owner pumps";

  queue.Post(Message{kWindow, WM_TIMER, 0, 0});
  Message message;
  // Peek runs the waiting call first, then returns the timer message posted after it.
  ASSERT_TRUE(queue.Peek(&message)) << "the posted message still comes after the call ran";
  EXPECT_EQ(message.message, WM_TIMER);
  EXPECT_TRUE(caller.get());
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MessageQueueTest, LaterCallRunsOnTheOwnerInTurnWhileItsCallerGoesOn) {
  MessageQueue queue;
  std::vector<std::string> ran;
  std::thread::id ranOn;
  // Another thread: a later call, then a call that it waits for.
  auto caller = std::async(std::launch::async, [&] {
    queue.CallLater(kWindow, [&] {
      ranOn = std::this_thread::get_id();
      ran.push_back("first");
    });
    queue.Call(kWindow, [&] { ran.push_back("waited"); });
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // A deadline is used instead of WaitForCalls, so a CallLater that blocked fails the check below
  // rather than hanging the test.
  while (queue.WaitingCalls() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(queue.WaitingCalls(), 2u) << "the caller goes on past its later call";
  EXPECT_TRUE(ran.empty());
  while (caller.wait_for(1ms) != std::future_status::ready) queue.RunCalls();
  // The loop pumped with RunCalls until the caller's future was ready. Since Call blocks until
  // "waited" ran, both calls had run on this thread by then, in queue order.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "waited"}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  // Later calls for a window that goes before the owner takes them are
  // dropped; the others run.
  std::async(std::launch::async, [&] {
    queue.CallLater(kOtherWindow, [&] { ran.push_back("gone"); });
    queue.CallLater(kWindow, [&] { ran.push_back("last"); });
  }).get();
  queue.ForgetWindow(kOtherWindow);
  // True because "last" ran; the later call for the forgotten window was dropped without running.
  EXPECT_TRUE(queue.RunCalls());
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "waited", "last"}));

  // On the owner thread: at once, unless the window is gone; after a
  // shutdown, nowhere.
  queue.CallLater(kWindow, [&] { ran.push_back("owner"); });
  queue.CallLater(kOtherWindow, [&] { ran.push_back("owner, gone"); });
  // A CallLater on the owner thread runs inside the call itself; the one for the forgotten window
  // is dropped, so "owner" stays last.
  EXPECT_EQ(ran.back(), "owner");
  queue.Shutdown();
  std::async(std::launch::async, [&] { queue.CallLater(kWindow, [&] { ran.push_back("late"); }); }).get();
  // The call queued after Shutdown is dropped, so RunCalls finds nothing and returns false; the
  // four entries are first, waited, last and owner.
  EXPECT_FALSE(queue.RunCalls());
  EXPECT_EQ(ran.size(), 4u);
}

TEST(MessageQueueTest, CallOnTheOwnerThreadRunsAtOnce) {
  MessageQueue queue;
  int runs = 0;
  EXPECT_TRUE(queue.Call(kWindow, [&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  queue.ForgetWindow(kWindow);
  // Once the window is forgotten, Call returns false without running the closure, even on the
  // owner thread.
  EXPECT_FALSE(queue.Call(kWindow, [&] { ++runs; }));
  EXPECT_EQ(runs, 1);
}

TEST(MessageQueueTest, ForgottenWindowFailsWaitingAndLaterCallsOnly) {
  MessageQueue queue;
  std::atomic<int> runs{0};
  auto waiting = std::async(std::launch::async,
                            [&] { return queue.Call(kWindow, [&] { ++runs; }); });
  auto other = std::async(std::launch::async,
                          [&] { return queue.Call(kOtherWindow, [&] { ++runs; }); });
  WaitForCalls(queue, 2);

  queue.ForgetWindow(kWindow);
  EXPECT_FALSE(waiting.get()) << "a call for a destroyed window returns without the pump";
  bool later = std::async(std::launch::async, [&] {
                 return queue.Call(kWindow, [&] { ++runs; });
               }).get();
  EXPECT_FALSE(later);
  EXPECT_EQ(runs, 0);

  Message message;
  // Peek finds no message and returns false, yet it runs the call still waiting for kOtherWindow,
  // as other.get() then shows.
  EXPECT_FALSE(queue.Peek(&message));
  EXPECT_TRUE(other.get());
  EXPECT_EQ(runs, 1);
}

TEST(MessageQueueTest, ShutdownFailsWaitingAndLaterCalls) {
  MessageQueue queue;
  auto waiting = std::async(std::launch::async, [&] { return queue.Call(kWindow, [] {}); });
  WaitForCalls(queue, 1);
  queue.Shutdown();
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(std::async(std::launch::async, [&] {
                 return queue.Call(kWindow, [] {});
               }).get());
  // Shutdown leaves no call queued, whether it was waiting before or refused after.
  EXPECT_EQ(queue.WaitingCalls(), 0u);
}

TEST(MessageQueueTest, RunCallsTakesNoMessage) {
  MessageQueue queue;
  queue.Post(Message{kWindow, WM_TIMER, 0, 0});
  auto caller = std::async(std::launch::async, [&] { return queue.Call(kWindow, [] {}); });
  WaitForCalls(queue, 1);
  EXPECT_TRUE(queue.RunCalls());
  EXPECT_TRUE(caller.get());
  // With nothing left to run it returns false, and the posted message is still there for Peek.
  EXPECT_FALSE(queue.RunCalls());
  Message message;
  EXPECT_TRUE(queue.Peek(&message));
}

TEST(MessageQueueTest, WakeupIsCalledForMessagesAndCalls) {
  MessageQueue queue;
  std::atomic<int> wakeups{0};
  queue.SetWakeup([&] { ++wakeups; });
  queue.Post(Message{kWindow, WM_TIMER, 0, 0});
  queue.PostQuit(0);
  EXPECT_EQ(wakeups, 2);
  auto caller = std::async(std::launch::async, [&] { return queue.Call(kWindow, [] {}); });
  WaitForCalls(queue, 1);
  // The queued Call fires the wakeup once more, making three after the post and the quit.
  EXPECT_EQ(wakeups, 3);
  queue.RunCalls();
  EXPECT_TRUE(caller.get());
}

}  // namespace
}  // namespace pache
