// Each call of the Linux backend that fails records why, where it failed:
// the cause, the file or key it was asked about, and the host file.
#include "platform/linux/failure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/linux/files/file_system.h"
#include "platform/linux/registry/registry.h"
#include "tests/linux/temp_prefix.h"

namespace pache::linux {
namespace {

using test::MakeHostFolder;
using test::TempPrefix;
using test::WriteHostFile;

class FailureRecordTest : public ::testing::Test {
 protected:
  // Builds one target of each kind a call can stumble on (a folder, a plain file, a read-only
  // file, a file with the DOS hidden attribute, a FIFO) and a hive holding one key with an
  // InstallDir value.
  void SetUp() override {
    MakeHostFolder(prefix.OnC("Game/folder"));
    WriteHostFile(prefix.OnC("Game/story.exe"), "story");
    WriteHostFile(prefix.OnC("Game/readonly.txt"), "r", 0444);
    WriteHostFile(prefix.OnC("Game/hidden.txt"), "h");
    test::SetDosAttrib(prefix.OnC("Game/hidden.txt"), "0x2");
    ASSERT_EQ(mkfifo(prefix.OnC("Game/pipe").c_str(), 0644), 0);
    WriteHostFile(prefix.Directory() + "/system.reg",
                  "WINE REGISTRY Version 2\n#arch=win32\n\n[Software\\\\Sample\\\\Game] 1\n"
                  "\"InstallDir\"=\"C:\\\\Game\\\\\"\n");
    // Clears whatever setup left recorded, so each test sees only its own failures.
    TakeLastFailure();
  }

  TempPrefix prefix;
  LinuxFileSystem files{prefix.Directory()};
  LinuxRegistry registry{prefix.Directory()};
};

// Each call must fail; the record must name the cause, the DOS path as the caller spelled it, and
// the host path below drive_c, or no host path when the name never reached one.
TEST_F(FailureRecordTest, FileCallsTellWhatStoodInTheirWay) {
  struct Case {
    const char* what;
    std::function<bool(LinuxFileSystem&)> call;
    Cause cause;
    const char* subject;
    std::string host;  // below drive_c; "" when none
  } cases[] = {
      {"missing", [](LinuxFileSystem& f) { return f.OpenForReading("C:\\Game\\none.txt") != kNoFile; },
       Cause::Missing, "C:\\Game\\none.txt", "Game/none.txt"},
      {"folder missing",
       [](LinuxFileSystem& f) { return f.OpenForReading("C:\\Game\\no\\x.txt") != kNoFile; },
       Cause::FolderMissing, "C:\\Game\\no\\x.txt", "Game/no"},
      {"no drive", [](LinuxFileSystem& f) { return f.OpenForReading("Q:\\x.txt") != kNoFile; },
       Cause::NoDrive, "Q:\\x.txt", ""},
      {"bad name", [](LinuxFileSystem& f) { return f.OpenForReading("C:\\Game\\a*b") != kNoFile; },
       Cause::InvalidName, "C:\\Game\\a*b", ""},
      {"a folder", [](LinuxFileSystem& f) { return f.OpenForReading("C:\\Game\\folder") != kNoFile; },
       Cause::IsFolder, "C:\\Game\\folder", "Game/folder"},
      {"a pipe", [](LinuxFileSystem& f) { return f.OpenForReading("C:\\Game\\pipe") != kNoFile; },
       Cause::NotRegularFile, "C:\\Game\\pipe", "Game/pipe"},
      {"read-only target",
       [](LinuxFileSystem& f) {
         // The source exists; the read-only target is what must be named.
         return f.CopyFile("C:\\Game\\story.exe", "C:\\Game\\readonly.txt", false);
       },
       Cause::ReadOnly, "C:\\Game\\readonly.txt", "Game/readonly.txt"},
      {"hidden target",
       [](LinuxFileSystem& f) { return f.CopyFile("C:\\Game\\story.exe", "C:\\Game\\hidden.txt", false); },
       Cause::Hidden, "C:\\Game\\hidden.txt", "Game/hidden.txt"},
      {"onto itself",
       [](LinuxFileSystem& f) { return f.CopyFile("C:\\Game\\story.exe", "C:\\GAME\\STORY.EXE", false); },
       Cause::SameFile, "C:\\GAME\\STORY.EXE", "Game/story.exe"},
      {"source missing",
       [](LinuxFileSystem& f) { return f.CopyFile("C:\\Game\\none.txt", "C:\\Game\\new.txt", false); },
       Cause::Missing, "C:\\Game\\none.txt", "Game/none.txt"},
      {"hidden, asked without it",
       [](LinuxFileSystem& f) { return f.CreateAlways("C:\\Game\\hidden.txt", 0x80) != kNoFile; },
       Cause::Hidden, "C:\\Game\\hidden.txt", "Game/hidden.txt"},
      {"folder exists", [](LinuxFileSystem& f) { return f.CreateDirectory("C:\\Game\\folder"); },
       Cause::Exists, "C:\\Game\\folder", "Game/folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.call(files));
    // Reading the record takes it, so a second take finds Cause::None.
    Failure failure = TakeLastFailure();
    EXPECT_EQ(failure.cause, c.cause);
    EXPECT_EQ(failure.subject, c.subject);
    EXPECT_EQ(failure.hostPath, c.host.empty() ? "" : prefix.Directory() + "/dosdevices/c:/" + c.host);
    // Taken once: the next report starts from nothing.
    EXPECT_EQ(TakeLastFailure().cause, Cause::None);
  }
}

TEST_F(FailureRecordTest, AShareLockOfAnotherOpenIsNamedAsSuch) {
  // A second open holds an exclusive flock on the target, and the failure is read while that lock
  // is still held.
  int holder = open(prefix.OnC("Game/story.exe").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_FALSE(files.CopyFile("C:\\Game\\readonly.txt", "C:\\Game\\story.exe", false));
  Failure failure = TakeLastFailure();
  close(holder);
  EXPECT_EQ(failure.cause, Cause::ShareLocked);
  EXPECT_EQ(failure.subject, "C:\\Game\\story.exe");
}

TEST_F(FailureRecordTest, RegistryCallsNameTheKeyAndWhatIsMissing) {
  RegKey key = 0;
  // KeyMissing gives the deepest key that exists as `detail` and the first component that does not
  // as `missing`, along with the hive file.
  EXPECT_FALSE(registry.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Other", KEY_READ, &key));
  Failure failure = TakeLastFailure();
  EXPECT_EQ(failure.cause, Cause::KeyMissing);
  EXPECT_EQ(failure.subject, "HKEY_LOCAL_MACHINE\\Software\\Sample\\Other");
  EXPECT_EQ(failure.detail, "Software\\Sample");
  EXPECT_EQ(failure.missing, "Other");
  EXPECT_EQ(failure.hostPath, prefix.Directory() + "/system.reg");

  EXPECT_FALSE(registry.OpenKey(HKEY_LOCAL_MACHINE, "\\Software\\Sample\\Game", KEY_READ, &key));
  EXPECT_EQ(TakeLastFailure().cause, Cause::LeadingBackslash);
  // HKEY_DYN_DATA is a root that no hive file holds.
  EXPECT_FALSE(registry.OpenKey(HKEY_DYN_DATA, "PerfStats", KEY_READ, &key));
  EXPECT_EQ(TakeLastFailure().cause, Cause::RootInNoFile);

  ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Game", KEY_ALL_ACCESS, &key));
  std::uint32_t size = 0;
  // A null buffer asks for the size only, and a missing value fails with its name and its key.
  EXPECT_FALSE(registry.QueryValue(key, "Version", nullptr, nullptr, &size));
  failure = TakeLastFailure();
  EXPECT_EQ(failure.cause, Cause::ValueMissing);
  EXPECT_EQ(failure.value, "Version");
  EXPECT_EQ(failure.detail, "Software\\Sample\\Game");
  std::uint8_t small[4];
  size = sizeof small;
  EXPECT_FALSE(registry.QueryValue(key, "InstallDir", nullptr, small, &size));
  failure = TakeLastFailure();
  EXPECT_EQ(failure.cause, Cause::BufferTooSmall);
  // InstallDir holds "C:\Game\", 8 characters, so 9 bytes with the terminator are needed and the
  // 4-byte buffer is too small.
  EXPECT_EQ(failure.detail, "9");
  registry.CloseKey(key);

  // The hive that cannot be written refuses full access, and says so.
  chmod((prefix.Directory() + "/system.reg").c_str(), 0444);
  // Full access needs a writable hive file, so read-only permission on system.reg refuses it.
  EXPECT_FALSE(registry.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Game", KEY_ALL_ACCESS, &key));
  EXPECT_EQ(TakeLastFailure().cause, Cause::HiveReadOnly);
}

TEST_F(FailureRecordTest, AMissingPrefixIsToldApartFromAMissingHive) {
  // A prefix directory that does not exist is told apart from an existing prefix whose system.reg
  // was removed; the second registry is built after the unlink.
  LinuxRegistry nowhere(prefix.Directory() + "/nowhere");
  RegKey key = 0;
  EXPECT_FALSE(nowhere.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Game", KEY_READ, &key));
  EXPECT_EQ(TakeLastFailure().cause, Cause::NoPrefix);
  unlink((prefix.Directory() + "/system.reg").c_str());
  LinuxRegistry noHive(prefix.Directory());
  EXPECT_FALSE(noHive.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Game", KEY_READ, &key));
  EXPECT_EQ(TakeLastFailure().cause, Cause::HiveMissing);
}

}  // namespace
}  // namespace pache::linux
