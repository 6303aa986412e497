// The fault wrappers around the fakes: the Nth call of a kind fails, once
// or from then on, and a failed call never reaches the backend inside.
// (That a failed write or close never commits a file, whatever backend is
// inside, is a case of tests/contract/file_system_cases.cpp.)
#include "tests/fake/faulty_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/fake/fake_platform.h"

namespace pache {
namespace {

// Two files so the copy always has a source and a target.
TEST(FaultyPlatformTest, FaultsHitTheNthCallOnceOrFromThen) {
  FakeFileSystem fake;
  fake.AddFile("C:\\a", "a");
  fake.AddFile("C:\\b", "b");
  FaultyFileSystem files(fake);
  auto copies = [&] {
    std::string results;
    for (int index = 0; index < 4; ++index) {
      results += files.CopyFile("C:\\a", "C:\\b", false) ? 'y' : 'n';
    }
    return results;
  };
  // Nth counts from the arming: of calls 1 to 4 the second fails, giving "ynyy". FailFromNth(3)
  // then fails the third and fourth after its own arming, giving "yynn".
  files.faults().FailNth(FileCall::CopyFile, 2);
  EXPECT_EQ(copies(), "ynyy");
  files.faults().FailFromNth(FileCall::CopyFile, 3);
  EXPECT_EQ(copies(), "yynn");
  files.faults().Clear(FileCall::CopyFile);
  EXPECT_EQ(copies(), "yyyy");
  // CallCount keeps all 12 calls across the armings, failed ones included.
  EXPECT_EQ(files.faults().CallCount(FileCall::CopyFile), 12);
  // 12 calls less the 3 failures: only the calls that succeeded were passed through to the fake.
  EXPECT_EQ(fake.copies().size(), 9u) << "a failed copy reached the fake";
}

TEST(FaultyPlatformTest, AFailedCallNeverReachesTheBackend) {
  FakePlatform fake;
  fake.files.AddFile("C:\\Game\\a.dat", "a");
  fake.registry.AddString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Game", "Version", "1.0");
  Platform platform = fake.platform();
  RegKey key = 0;
  // Opened once before the cases and left open; the check at the end expects exactly this handle.
  ASSERT_TRUE(platform.registry.OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Game",
                                        KEY_ALL_ACCESS, &key));
  bool threadRan = false;
  // Every call the fakes saw, and the thread that ran.
  auto seen = [&] {
    return testing::Message() << fake.files.calls().size() << " file calls, "
                              << fake.registry.opens().size() << " opens, "
                              << fake.registry.writes().size() << " writes, "
                              << fake.system.allocations().size() << " allocations, "
                              << fake.system.lockRequests().size() << " locks, thread "
                              << threadRan;
  };
  const std::string value = "1.1";
  struct Case {
    const char* name;
    std::function<void()> arm;
    std::function<bool()> call;  // true when it succeeded
  } cases[] = {
      {"create", [&] { fake.faults.files.FailNth(FileCall::CreateAlways, 1); },
       [&] { return platform.files.CreateAlways("C:\\Game\\new.dat", 0) != kNoFile; }},
      {"copy", [&] { fake.faults.files.FailNth(FileCall::CopyFile, 1); },
       [&] { return platform.files.CopyFile("C:\\Game\\a.dat", "C:\\Game\\b.dat", false); }},
      {"attributes", [&] { fake.faults.files.FailNth(FileCall::SetAttributes, 1); },
       [&] { return platform.files.SetAttributes("C:\\Game\\a.dat", FILE_ATTRIBUTE_HIDDEN); }},
      {"folder", [&] { fake.faults.files.FailNth(FileCall::CreateDirectory, 1); },
       [&] { return platform.files.CreateDirectory("C:\\Game\\new"); }},
      {"key", [&] { fake.faults.registry.FailNth(RegistryCall::CreateKey, 1); },
       [&] {
         RegKey made = 0;
         return platform.registry.CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\New",
                                            KEY_ALL_ACCESS, &made);
       }},
      {"value", [&] { fake.faults.registry.FailNth(RegistryCall::SetValue, 1); },
       [&] {
         return platform.registry.SetValue(key, "Version", REG_SZ,
                                           reinterpret_cast<const std::uint8_t*>(value.c_str()),
                                           static_cast<std::uint32_t>(value.size() + 1));
       }},
      {"lock", [&] { fake.faults.system.FailNth(SystemCall::AcquireInstanceLock, 1); },
       [&] { return platform.system.AcquireInstanceLock("pache") != InstanceLockResult::Failed; }},
      {"thread", [&] { fake.faults.system.FailNth(SystemCall::StartThread, 1); },
       [&] {
         // Had the thread started, threadRan would turn true and change seen().
         return platform.system.StartThread([](void* ran) { *static_cast<bool*>(ran) = true; },
                                            &threadRan);
       }},
      {"memory", [&] { fake.faults.system.FailNth(SystemCall::Allocate, 1); },
       [&] { return platform.system.Allocate(16) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = seen().GetString();
    std::vector<std::string> paths = fake.files.Paths();
    c.arm();
    EXPECT_FALSE(c.call());
    // Joins any thread that was wrongly started, so its effects would show before the comparison.
    fake.WaitForThreads();
    EXPECT_EQ(seen().GetString(), before);
    // The file list is compared too, since a failed create, copy or folder would add a path.
    EXPECT_EQ(fake.files.Paths(), paths);
  }
  // The failed SetAttributes did not mark the file hidden.
  EXPECT_EQ(fake.files.Attributes("C:\\Game\\a.dat"), FILE_ATTRIBUTE_NORMAL);
  // AddString stored the zero after "1.0", and the failed SetValue did not replace it with "1.1".
  EXPECT_EQ(fake.registry.Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Game", "Version")->bytes,
            std::string("1.0", 4));
  EXPECT_EQ(fake.registry.OpenKeyCount(), 1);
  platform.registry.CloseKey(key);
}

}  // namespace
}  // namespace pache
