// The registry cases of tests/contract/ against the Windows backend under
// Wine: each case's trace must equal the fake's.
#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/registry.h"
#include "tests/contract/registry_cases.h"
#include "tests/win32/wine_gap.h"

namespace pache::contract {
namespace {

// Cases that Wine 8 answers otherwise than Windows does.
const WineGap kWineGaps[] = {
    {"roots",
     "Wine opens HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA (a Windows 9x root that NT does not "
     "have) and creates keys under HKEY_DYN_DATA; the fake and the Linux host refuse both roots"},
};

// Stores `size` bytes of `data` (all of it by default). NT adds a string's
// zero when the byte after the data is one: "1.02X" with size 4 stores
// "1.02" without it.
void SetValue(HKEY key, const char* name, DWORD type, const std::string& data,
              DWORD size = 0xFFFFFFFF) {
  if (size == 0xFFFFFFFF) size = static_cast<DWORD>(data.size());
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), size),
            ERROR_SUCCESS)
      << name;
}

// The values FillFake gives the fake, made through the system's own calls.
void FillRegistry() {
  HKEY machine = win32::ToHkey(HKEY_LOCAL_MACHINE);
  RegDeleteTreeA(machine, "SOFTWARE\\Maker");
  HKEY game = nullptr;
  ASSERT_EQ(RegCreateKeyExA(machine, kGame, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &game, nullptr),
            ERROR_SUCCESS);
  SetValue(game, "", REG_SZ, std::string("main\0", 5));
  SetValue(game, "Version", REG_SZ, std::string("1.02\0", 5));
  SetValue(game, "Raw", REG_SZ, "1.02X", 4);
  SetValue(game, "Empty", REG_SZ, "");
  SetValue(game, "Number", REG_DWORD, std::string("\x02\x01\0\0", 4));
  RegCloseKey(game);

  // The locked key: its value reset while it can still be written, then
  // a security descriptor that lets everyone only read it.
  HKEY locked = nullptr;
  if (RegCreateKeyExA(win32::ToHkey(HKEY_CURRENT_USER), "Software\\Locked", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &locked, nullptr) == ERROR_SUCCESS) {
    SetValue(locked, "Data", REG_SZ, std::string("old\0", 4));
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1,
                                                                     &readOnly, nullptr));
    EXPECT_EQ(RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, readOnly), ERROR_SUCCESS);
    LocalFree(readOnly);
    RegCloseKey(locked);
  }
}

class Win32RegistryContract : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Win32RegistryContract, AnswersAsTheFake) {
  const RegistryCase& registryCase = kRegistryCases[GetParam()];
  FakeRegistry fake;
  FillFake(fake);
  Trace fakeTrace(fake);
  registryCase.run(fakeTrace);

  FillRegistry();
  win32::Win32Registry registry;
  Trace trace(registry);
  registryCase.run(trace);
  RunMarkingWineGap(FindWineGap(kWineGaps, registryCase.name),
                    [&] { EXPECT_EQ(trace.Text(), fakeTrace.Text()); });
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32RegistryContract,
                         ::testing::Range<std::size_t>(0, kRegistryCaseCount));

}  // namespace
}  // namespace pache::contract
