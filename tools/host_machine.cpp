/*
 * Builds the platform that the suk commands work on over a Wine prefix. Parts holds the prefix
 * choice and a file system, registry, headless window system and system, each rooted at the chosen
 * directory. It also holds a Platform made of references to those four. HostMachine owns Parts
 * through one pointer, so those references stay valid for as long as the HostMachine lives.
 * DosPathFromArgument turns a command-line path into a DOS path and converts it from UTF-8.
 */
#include "tools/host_machine.h"

#include "platform/linux/launcher/cause_lines.h"
#include "platform/linux/wine/codepage.h"
#include "platform/linux/files/file_system.h"
#include "platform/linux/registry/registry.h"
#include "platform/linux/process/system.h"
#include "platform/linux/launcher/prefix_choice.h"
#include "platform/linux/ui/headless/headless_window_system.h"

namespace pache::suk {

namespace {

// Window options for a command run: message boxes are written to `messageBoxes` and the menu is
// answered with "quit".
headless::HeadlessOptions QuietOptions(std::FILE* messageBoxes) {
  headless::HeadlessOptions options;
  options.out = messageBoxes;
  // suk never shows the patch menu, and is stopped as any command is.
  options.menuAnswer = "quit";
  options.closeSignals = false;
  return options;
}

// True for a drive letter and a colon, as in "c:" or "C:\Game"; "1:" or "/C:" are not.
bool IsDosPath(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

struct HostMachine::Parts {
  // Members are built in declaration order, so choice is set before the others read its directory,
  // and platform, declared last, binds references to members already built; reordering the fields
  // breaks this.
  Parts(linux::PrefixChoice prefix, std::FILE* messageBoxes, std::FILE* causeLines)
      : choice(std::move(prefix)),
        causes(choice, causeLines),
        files(choice.directory),
        registry(choice.directory),
        windows(QuietOptions(messageBoxes)),
        // suk takes no instance lock, so no later copy ever asks it.
        system(choice.directory, [](const char*) { return false; },
               [this](const Finding& finding) { causes.Tell(finding); }),
        platform{files, registry, windows, system} {}

  linux::PrefixChoice choice;
  linux::CauseLines causes;
  linux::LinuxFileSystem files;
  linux::LinuxRegistry registry;
  headless::HeadlessWindowSystem windows;
  linux::LinuxSystem system;
  Platform platform;
};

HostMachine::HostMachine(std::FILE* messageBoxes, std::FILE* causeLines)
    : parts_(std::make_unique<Parts>(linux::ChoosePrefix(), messageBoxes, causeLines)) {}

// An empty PrefixChoice, message boxes to stdout and no cause lines.
HostMachine::HostMachine(NoPrefix)
    : parts_(std::make_unique<Parts>(linux::PrefixChoice{}, stdout, nullptr)) {}

HostMachine::~HostMachine() = default;

const Platform& HostMachine::platform() const { return parts_->platform; }

const std::string& HostMachine::prefixDirectory() const { return parts_->choice.directory; }

const linux::PrefixChoice& HostMachine::prefixChoice() const { return parts_->choice; }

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
  // The result rests on this conversion from UTF-8; a DOS path such as "C:/Game" only has its
  // slashes turned, to "C:\Game".
  return linux::Utf8ToAnsi(path, dosPath);
}

}  // namespace pache::suk
