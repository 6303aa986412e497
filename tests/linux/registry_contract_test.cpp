// The registry cases of tests/contract/ run against the in-memory fake and
// against the Linux registry on a real prefix: both must answer alike, so
// that the core's unit tests on the fake hold on the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/registry/registry.h"
#include "tests/contract/registry_cases.h"
#include "tests/fake/fake_registry.h"
#include "tests/linux/temp_prefix.h"

namespace pache {
namespace {

using namespace contract;

void FillPrefix(const test::TempPrefix& prefix) {
  test::WriteHostFile(prefix.Directory() + "/system.reg",
                      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n"
                      "\n[SOFTWARE\\\\Maker\\\\Game] 1714564800\n#time=1da9bbf17cd3687\n"
                      "@=\"main\"\n"
                      "\"Version\"=\"1.02\"\n"
                      "\"Raw\"=hex(1):31,00,2e,00,30,00,32,00\n"
                      "\"Empty\"=hex(1):\n"
                      "\"Number\"=dword:00000102\n");
  // The whole of the user's hive is what the user may only read.
  test::WriteHostFile(prefix.Directory() + "/user.reg",
                      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                      "\n#arch=win32\n"
                      "\n[Software\\\\Locked] 1714564800\n#time=1da9bbf17cd3687\n\"Data\"=\"old\"\n",
                      0444);
}

TEST(RegistryContract, FakeAndLinuxAnswerAlike) {
  for (std::size_t i = 0; i < kRegistryCaseCount; ++i) {
    const RegistryCase& c = kRegistryCases[i];
    FakeRegistry fake;
    FillFake(fake);
    Trace fakeTrace(fake);
    c.run(fakeTrace);

    test::TempPrefix prefix;
    FillPrefix(prefix);
    linux::LinuxRegistry linuxRegistry(prefix.Directory());
    Trace linuxTrace(linuxRegistry);
    c.run(linuxTrace);

    EXPECT_EQ(linuxTrace.Text(), fakeTrace.Text()) << c.name;
  }
}

}  // namespace
}  // namespace pache
