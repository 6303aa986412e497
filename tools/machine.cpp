/*
 * Builds the Machine that the suk commands work on. Parts holds the prefix choice, the cause lines
 * and one LinuxPlatform rooted at the prefix directory with a quiet headless window system. The
 * platform's findings are passed, with their failure, to the cause lines. Machine owns Parts
 * through one pointer, and platform() returns whatever the backend hands out. DosPathFromArgument
 * turns command-line paths into DOS paths.
 */
#include "tools/machine.h"

#include <utility>

#include "platform/linux/launcher/cause_lines.h"
#include "platform/linux/launcher/prefix_choice.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/ui/headless/headless_window_system.h"
#include "platform/linux/wine/codepage.h"

namespace pache::suk {

namespace {

bool IsDosPath(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The hook keeps a reference to `causes`, so the CauseLines must outlive the platform that calls
// it; in Parts, causes is declared before backend and so is destroyed after it.
linux::LinuxHooks Hooks(linux::CauseLines& causes) {
  linux::LinuxHooks hooks;
  hooks.findings = [&causes](const Finding& finding, const linux::Failure& failure) {
    causes.Tell(finding, failure);
  };
  return hooks;
}

}  // namespace

struct Machine::Parts {
  // Built in declaration order: choice first, because causes and backend read it.
  Parts(linux::PrefixChoice prefix, std::FILE* messageBoxes, std::FILE* causeLines)
      : choice(std::move(prefix)),
        causes(choice, causeLines),
        // suk never shows the patch menu, and is stopped as any command is.
        backend(choice.directory,
              std::make_unique<headless::HeadlessWindowSystem>(
                  headless::HeadlessOptions::Quiet(messageBoxes)),
              Hooks(causes)) {}

  linux::PrefixChoice choice;
  linux::CauseLines causes;
  linux::LinuxPlatform backend;
};

Machine::Machine(std::FILE* messageBoxes, std::FILE* causeLines)
    : parts_(std::make_unique<Parts>(linux::ChoosePrefix(), messageBoxes, causeLines)) {}

Machine::Machine(NoPrefix) : parts_(std::make_unique<Parts>(linux::PrefixChoice{}, stdout, nullptr)) {}

Machine::~Machine() = default;

Platform Machine::platform() const { return parts_->backend.platform(); }

const std::string& Machine::prefixDirectory() const { return parts_->choice.directory; }

const linux::PrefixChoice& Machine::prefixChoice() const { return parts_->choice; }

// A DOS path such as "C:/Game" only has its slashes turned, to "C:\Game"; "save" with base "/p"
// becomes "Z:\p\save" before the conversion from UTF-8, whose result is returned.
bool DosPathFromArgument(const std::string& argument, const std::string& base,
                         std::string& dosPath) {
  std::string path = argument;
  if (!IsDosPath(path)) {
    // Z: is the host's root.
    if (path.empty() || path[0] != '/') path = base + "/" + path;
    path = "Z:" + path;
  }
  for (char& byte : path) {
    if (byte == '/') byte = '\\';
  }
  return linux::Utf8ToAnsi(path, dosPath);
}

}  // namespace pache::suk
