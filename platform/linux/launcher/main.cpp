// The program on Linux: the Linux platform over the Wine prefix, then the
// patch run.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/state.h"
#include "app/texts.h"
#include "app/win_main.h"
#include "platform/linux/files/replacement_file.h"
#include "platform/linux/launcher/cause_lines.h"
#include "platform/linux/launcher/command_line.h"
#include "platform/linux/launcher/prefix_choice.h"
#include "platform/linux/launcher/window_system_choice.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/wine/prefix_owner.h"
#include "platform/linux/wine/wine_server.h"

int main(int argc, char** argv) {
  using namespace pache;
  // Output that nobody reads any more must not end a run halfway.
  signal(SIGPIPE, SIG_IGN);
  if (int exitCode = 0; !linux::TakeCommandLine(argc, argv, exitCode)) return exitCode;
  const linux::PrefixChoice choice = linux::ChoosePrefix();
  const std::string& prefix = choice.directory;
  linux::CauseLines causes(choice, stderr);
  causes.TellChoice();
  std::unique_ptr<linux::LinuxWindowSystem> windows = linux::ChooseWindowSystem();
  linux::LinuxWindowSystem& shown = *windows;
  // A desktop box shows the line under its own text.
  causes.OnEachLine([&shown](const std::string& line) { shown.NoteForNextBox(line); });

  int code = 0;
  // Made for the run and never torn down: a copy worker that a close
  // request cut short may still use them until the process ends.
  std::unique_ptr<linux::LinuxPlatform> machine;
  std::unique_ptr<PatchSession> session;
  bool told = false;  // of a wineserver that started during the run
  uid_t owner = 0;
  const bool othersPrefix = linux::PrefixOfAnotherUser(prefix, owner);
  const std::string server = othersPrefix ? std::string() : linux::RunningWineServerFolder(prefix);
  if (othersPrefix) {
    // Wine serves a prefix to its owner alone: neither does this tool
    // change another user's files.
    causes.TellPrefixOfAnotherUser(owner);
    windows->MessageBox(0, kPrefixOfAnotherUserText, kWarningCaption, MB_OK | MB_SYSTEMMODAL);
  } else if (!server.empty()) {
    // Its registry lives in the server while it runs: say so and change
    // nothing.
    causes.TellWineServerRunning(server);
    windows->MessageBox(0, kWineRunningText, kWarningCaption, MB_OK | MB_SYSTEMMODAL);
  } else {
    // A server that starts during the run: each hive write it meets is
    // named on standard error, and the user is told once.
    linux::LinuxHooks hooks;
    hooks.findings = [&causes](const Finding& finding, const linux::Failure& failure) {
      causes.Tell(finding, failure);
    };
    hooks.lockNotes = [&causes](linux::LockKind lock, const linux::Failure& why) {
      causes.TellLockNote(lock, why);
    };
    hooks.wineServerStarted = [&](const std::string& hive, const std::string& folder, bool written) {
      causes.TellWineServerStarted(hive, folder, written);
      if (!told) shown.MessageBox(0, kWineStartedText, kWarningCaption, MB_OK | MB_SYSTEMMODAL);
      told = true;
    };
    machine = std::make_unique<linux::LinuxPlatform>(prefix, std::move(windows), std::move(hooks));
    session = std::make_unique<PatchSession>(machine->platform());
    code = WinMain(*session, SW_SHOWNORMAL);
    // A copy that a close request cut short leaves no temporary file.
    linux::DiscardPendingReplacements();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // The copy worker may still run: end without tearing down what it uses.
  _exit(code);
}
