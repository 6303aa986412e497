// What every window system of the host shares: the single-instance
// channel, and the English line that a message box may show under its
// text. The copy that holds the instance lock answers later copies
// through BringOwnWindowToFront; a later copy asks through
// BringOtherInstanceToFront.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace pache::linux {

class LinuxWindowSystem : public WindowSystem {
 public:
  // Asks the copy that holds the instance lock, through the per-user socket.
  bool BringOtherInstanceToFront(const char* className) final;

  // Called on the channel's own thread when a later copy asks: restores this
  // copy's main window of `className` when minimised and brings its last
  // active popup (menu or message box, else the window) to the front. False
  // when there is no such window.
  virtual bool BringOwnWindowToFront(const char* className) = 0;

  // The English line (UTF-8) that says what the calling thread found, for
  // the next message box that this thread shows: a finding is told on the
  // thread that then shows its box. A later line replaces one that no box
  // has taken yet. Any thread.
  void NoteForNextBox(const std::string& line);

 protected:
  // The calling thread's line, taken; empty when it told none since its
  // last box.
  std::string TakeNote();

 private:
  std::mutex notesMutex_;
  std::map<std::thread::id, std::string> notes_;
};

}  // namespace pache::linux
