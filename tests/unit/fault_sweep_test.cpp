// Faults swept through whole patch runs on the fake machine
// (tests/contract/fault_sweep.h; tests/linux/ sweeps the Linux backend
// alike), and the install log rewrite's own steps failing one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/win_main.h"
#include "apply/install_log.h"
#include "tests/contract/fake_backend.h"
#include "tests/contract/fault_sweep.h"
#include "tests/fake/fake_platform.h"
#include "tests/unit/patch_machine.h"

namespace pache {
namespace {

using machine::kLogPath;
using machine::Scrambled;

class FakeMachine : public contract::SweptMachine {
 public:
  contract::Backend& backend() override { return backend_; }
  Registry& registry() override { return fake_.registry; }
  contract::CallCounts Run(const contract::Arming& arm) override {
    fake_.files.SetCurrentDirectory("C:\\patch");
    arm(fake_.faults);
    {
      PatchSession session(fake_.platform());
      WinMain(session, SW_SHOWNORMAL);
      fake_.EndProcess();
    }
    return contract::CountsOf(fake_.faults);
  }
  std::string Leftovers() override {
    int open = fake_.files.OpenHandleCount();
    return open == 0 ? "" : std::to_string(open) + " files left open; ";
  }

 private:
  FakePlatform fake_;
  contract::FakeBackend backend_{fake_.files};
};

std::unique_ptr<contract::SweptMachine> MakeFakeMachine() { return std::make_unique<FakeMachine>(); }

TEST(FaultSweep, EveryFileCallFailingInTurnLosesNothing) {
  contract::SweepFileCalls(MakeFakeMachine);
}

TEST(FaultSweep, EveryAllocationFailingInTurnLosesNothing) {
  contract::SweepAllocations(MakeFakeMachine);
}

// The install log rewrite's own steps, each failing alone: the old log
// stays byte for byte, and the block is still released once.
TEST(FaultSweep, LogRewriteStepFailingKeepsTheOldLog) {
  struct Step {
    const char* name;
    FileCall call;
    int nth;  // counted from the start of the update: the load opens and closes first
  } steps[] = {
      {"create", FileCall::CreateAlways, 1},
      {"write of the old entries", FileCall::Write, 1},
      {"write of the block", FileCall::Write, 2},
      {"close", FileCall::Close, 2},
  };
  const std::string block = "C:\\Game\\z.dat\n\n<END>\n\n" + std::string(256 - 22, '\0');
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    FakePlatform fake;
    fake.files.AddFile(kLogPath, Scrambled(std::string(machine::kOldLogEntries) + "<END>\n\n"),
                       FILE_ATTRIBUTE_HIDDEN);
    std::string before = *fake.files.Content(kLogPath);
    PatchSession session(fake.platform());
    std::strcpy(session.installDir, "C:\\Game\\");
    session.logAdditions.bytes = static_cast<std::uint8_t*>(fake.system.Allocate(block.size()));
    session.logAdditions.length = static_cast<std::int32_t>(block.size());
    std::memcpy(session.logAdditions.bytes, block.data(), block.size());
    fake.faults.files.FailNth(step.call, step.nth);

    UpdateInstallLog(session);

    EXPECT_EQ(fake.files.Content(kLogPath), before);
    EXPECT_EQ(fake.files.Attributes(kLogPath), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(fake.files.OpenHandleCount(), 0);
    EXPECT_EQ(session.logAdditions.bytes, nullptr);
    EXPECT_EQ(fake.system.badReleases(), 0);
  }
}

}  // namespace
}  // namespace pache
