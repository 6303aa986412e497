/*
 * Keeps one pending line per thread, keyed by thread id under a mutex, and hands the
 * bring-to-front request to the instance channel.
 */
#include "platform/linux/ui/window_system.h"

#include <utility>

#include "platform/linux/process/instance_channel.h"

namespace pache::linux {

bool LinuxWindowSystem::BringOtherInstanceToFront(const char* className) {
  return AskOtherInstanceToFront(className);
}

void LinuxWindowSystem::NoteForNextBox(const std::string& line) {
  std::lock_guard<std::mutex> lock(notesMutex_);
  notes_[std::this_thread::get_id()] = line;
}

std::string LinuxWindowSystem::TakeNote() {
  std::lock_guard<std::mutex> lock(notesMutex_);
  auto found = notes_.find(std::this_thread::get_id());
  if (found == notes_.end()) return "";
  std::string line = std::move(found->second);
  // Erasing the entry means a second TakeNote before the next NoteForNextBox returns an empty
  // string.
  notes_.erase(found);
  return line;
}

}  // namespace pache::linux
