// Faults swept through whole patch runs of the Linux backend on a real
// temporary prefix (tests/contract/fault_sweep.h; tests/unit/ sweeps the
// fake alike). Each run is a process of its own, as the program is: it
// takes the user's lock and the prefix's, which it keeps until it ends, in
// lock folders of its own so that no other run on the machine meets them;
// and it ends as the program ends, its pending temporary files discarded.
// Besides what every backend is held to, nothing under drive_c is left
// open at the end of the run, and no temporary file ".pache-XXXXXX" is left
// in the prefix.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/win_main.h"
#include "platform/linux/files/replacement_file.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/registry/registry.h"
#include "platform/linux/ui/headless/headless_window_system.h"
#include "tests/contract/fault_sweep.h"
#include "tests/linux/linux_backend.h"

namespace pache {
namespace {

// Descriptors of this process open on files below `folder`.
int FilesOpenBelow(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    char target[PATH_MAX];
    ssize_t length = readlink(entry.path().c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)).starts_with(folder))
      ++count;
  }
  return count;
}

int TemporaryFilesBelow(const std::string& folder) {
  int count = 0;
  // Links are not followed: the drive links lead out of the prefix.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".pache-")) ++count;
  return count;
}

class LinuxMachine : public contract::SweptMachine {
 public:
  // A prefix has its machine hive, as wineboot leaves it.
  LinuxMachine() {
    test::WriteHostFile(Prefix() + "/system.reg",
                        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
                        "#arch=win32\n\n[Software] 1714564800\n#time=1da9bbf17cd3687\n");
    registry_ = std::make_unique<linux::LinuxRegistry>(Prefix());
  }

  contract::Backend& backend() override { return host_; }
  Registry& registry() override { return *registry_; }

  contract::CallCounts Run(const contract::Arming& arm) override {
    struct Report {
      contract::CallCounts counts;
      int filesOpen;
    };
    int channel[2];
    if (pipe(channel) != 0) {
      ADD_FAILURE() << "no pipe";
      return {};
    }
    std::optional<bool> ran = test::RunWithOwnLockFolders([&] {
      close(channel[0]);
      if (chdir(host_.prefix().OnC("patch").c_str()) != 0) return false;
      headless::HeadlessOptions options = headless::HeadlessOptions::Quiet(std::fopen("/dev/null", "w"));
      options.menuAnswer = "start";
      linux::LinuxPlatform machine(Prefix(), std::make_unique<headless::HeadlessWindowSystem>(options));
      FaultyPlatform faulty(machine.platform());
      arm(faulty);
      PatchSession session(faulty.platform());
      WinMain(session, SW_SHOWNORMAL);
      Report report{contract::CountsOf(faulty), FilesOpenBelow(host_.prefix().OnC(""))};
      bool told = write(channel[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
      // As the program ends (launcher/main.cpp): what the run still holds
      // is left in place.
      linux::DiscardPendingReplacements();
      _exit(told ? 0 : 1);
    });
    close(channel[1]);
    Report report{};
    bool told = read(channel[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(channel[0]);
    EXPECT_TRUE(ran.has_value()) << "needs root for a mount namespace of its own";
    EXPECT_TRUE(ran.value_or(false) && told) << "the run's process failed";
    filesOpen_ = report.filesOpen;
    return report.counts;
  }

  std::string Leftovers() override {
    std::string left;
    if (filesOpen_ != 0) left += std::to_string(filesOpen_) + " files left open; ";
    if (int temporary = TemporaryFilesBelow(Prefix()))
      left += std::to_string(temporary) + " temporary files left; ";
    return left;
  }

 private:
  const std::string& Prefix() const { return host_.prefix().Directory(); }

  test::LinuxBackend host_;
  std::unique_ptr<linux::LinuxRegistry> registry_;
  int filesOpen_ = 0;
};

std::unique_ptr<contract::SweptMachine> MakeLinuxMachine() { return std::make_unique<LinuxMachine>(); }

TEST(LinuxFaultSweep, EveryFileCallFailingInTurnLosesNothing) {
  contract::SweepFileCalls(MakeLinuxMachine);
}

TEST(LinuxFaultSweep, EveryAllocationFailingInTurnLosesNothing) {
  contract::SweepAllocations(MakeLinuxMachine);
}

}  // namespace
}  // namespace pache
