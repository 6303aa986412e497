// The host file system on a real prefix: what only the machine shows
// (extended attributes, permission bits, other processes, failures of the
// disk itself).
#include "platform/linux/files/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/linux/files/dos_attributes.h"
#include "platform/linux/files/replacement_file.h"
#include "tests/linux/temp_prefix.h"

namespace pache::linux {
namespace {

using test::DosAttrib;
using test::HostMode;
using test::MakeHostFolder;
using test::ReadHostFile;
using test::SetDosAttrib;
using test::TempPrefix;
using test::WriteHostFile;

// Short names for the two attribute bits the cases below combine most often.
constexpr std::uint32_t kHidden = FILE_ATTRIBUTE_HIDDEN;
constexpr std::uint32_t kReadOnly = FILE_ATTRIBUTE_READONLY;

// Each test gets a fresh temporary prefix with drive_c/Game made by SetUp, so every C:\Game\...
// path below resolves inside it.
class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeHostFolder(prefix.OnC("Game")); }

  // Creates or replaces a file through the backend under test, writes all of content and closes
  // it. The result is true only when both the write and the close succeed.
  bool WriteDos(const char* path, const std::string& content, std::uint32_t attributes = 0x80) {
    FileHandle file = files.CreateAlways(path, attributes);
    if (file == kNoFile) return false;
    bool written = files.Write(file, content.data(), static_cast<std::uint32_t>(content.size()));
    // Close is evaluated first, so it runs whatever the write returned and the handle is not left
    // open after a failed write.
    return files.Close(file) && written;
  }

  // Declared before files because members are built in declaration order, and files takes its root
  // from prefix.
  TempPrefix prefix;
  LinuxFileSystem files{prefix.Directory()};
};

TEST_F(LinuxFileSystemTest, CreateAlwaysStoresHiddenAsWineDoes) {
  ASSERT_TRUE(WriteDos("C:\\Game\\log.suk", "log", kHidden));
  EXPECT_EQ(DosAttrib(prefix.OnC("Game/log.suk")), "0x2");
  // Permission bits are those of a plain new file under the umask the process started with; umask
  // 022, for example, gives 0644.
  EXPECT_EQ(HostMode(prefix.OnC("Game/log.suk")), 0666 & ~StartupUmask());
  // A dot-file made visible says so explicitly, or it would read hidden.
  ASSERT_TRUE(WriteDos("C:\\Game\\.cfg", "c"));
  EXPECT_EQ(DosAttrib(prefix.OnC("Game/.cfg")), "0x0");
  ASSERT_TRUE(WriteDos("C:\\Game\\plain.txt", "p"));
  // nullopt means the extended attribute is absent: an ordinary visible file carries none at all.
  EXPECT_EQ(DosAttrib(prefix.OnC("Game/plain.txt")), std::nullopt);
  ASSERT_TRUE(WriteDos("C:\\Game\\run.EXE", "p"));
  // Only the execute bits are checked. A .EXE name gets all three, less those the umask removes;
  // with umask 022, 0111 & ~022 = 0111.
  EXPECT_EQ(HostMode(prefix.OnC("Game/run.EXE")) & 0111, 0111 & ~StartupUmask());
  // Leaves no temporary file behind.
  EXPECT_EQ(test::CountEntriesStartingWith(prefix.OnC("Game"), ".pache-"), 0);
}

// Each case puts a mode, an optional stored user.DOSATTRIB and a name on disk, then checks what
// ReadAttributes makes of them. Every file reads as archive, a 0444 mode adds read-only, and a
// leading dot adds hidden unless "0x0" is stored. A value that does not parse, such as "hidden",
// adds nothing, and here neither does "0x21".
TEST_F(LinuxFileSystemTest, AttributesFollowTheHostState) {
  struct Case {
    const char* name;
    mode_t mode;
    const char* stored;  // user.DOSATTRIB, or null
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"log.txt", 0644, nullptr, FILE_ATTRIBUTE_ARCHIVE},
      {"ro.txt", 0444, "0x2", FILE_ATTRIBUTE_ARCHIVE | kReadOnly | kHidden},
      {".cfg", 0644, nullptr, FILE_ATTRIBUTE_ARCHIVE | kHidden},
      {".shown", 0644, "0x0", FILE_ATTRIBUTE_ARCHIVE},
      {"sys.bin", 0644, "0x6", FILE_ATTRIBUTE_ARCHIVE | kHidden | FILE_ATTRIBUTE_SYSTEM},
      {"odd.bin", 0644, "0x21", FILE_ATTRIBUTE_ARCHIVE},
      {"junk.bin", 0644, "hidden", FILE_ATTRIBUTE_ARCHIVE},
  };
  for (const Case& c : cases) {
    std::string path = prefix.OnC(std::string("Game/") + c.name);
    WriteHostFile(path, "x", c.mode);
    if (c.stored != nullptr) SetDosAttrib(path, c.stored);
    std::uint32_t attributes = 0;
    ASSERT_TRUE(ReadAttributes(path, c.name, attributes)) << c.name;
    EXPECT_EQ(attributes, c.expected) << c.name;
  }
}

// Read-only is kept only in the mode bits, so the stored value holds just the hidden bit.
// Returning to normal removes the attribute and gives the write bit back.
TEST_F(LinuxFileSystemTest, SetAttributesStoresHiddenBeforeReadOnlyAndBack) {
  std::string path = prefix.OnC("Game/a.dat");
  WriteHostFile(path, "x", 0644);
  ASSERT_TRUE(files.SetAttributes("C:\\Game\\a.dat", kHidden | kReadOnly));
  EXPECT_EQ(DosAttrib(path), "0x2");
  // All three write bits go, not only the owner's.
  EXPECT_EQ(HostMode(path) & 0222, 0u);
  ASSERT_TRUE(files.SetAttributes("C:\\Game\\a.dat", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(DosAttrib(path), std::nullopt);
  EXPECT_EQ(HostMode(path) & 0200, 0200u);
  // A dot-file keeps an explicit "not hidden".
  WriteHostFile(prefix.OnC("Game/.d"), "x");
  ASSERT_TRUE(files.SetAttributes("C:\\Game\\.d", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(DosAttrib(prefix.OnC("Game/.d")), "0x0");
  // A missing file is refused rather than created.
  EXPECT_FALSE(files.SetAttributes("C:\\Game\\missing", FILE_ATTRIBUTE_NORMAL));
}

// Root passes the permission checks whatever the mode, so only an unprivileged owner shows whether
// the backend drops read-only before it changes the stored attribute and sets the attribute before
// it makes the file read-only.
TEST_F(LinuxFileSystemTest, HiddenAndReadOnlyWorkForAnOrdinaryOwner) {
  std::string path = prefix.OnC("Game/a.dat");
  WriteHostFile(path, "old", 0444);
  SetDosAttrib(path, "0x2");
  // The prefix is handed to that user first, so the child owns every file it changes.
  test::GiveToUnprivileged(prefix.Directory());
  std::string directory = prefix.Directory();
  std::optional<bool> result = test::RunUnprivileged([&directory] {
    LinuxFileSystem own(directory);
    std::uint32_t attributes = 0;
    std::string hostPath = directory + "/drive_c/Game/a.dat";
    // Read-only and hidden back to normal, then both again, then a new
    // hidden read-only copy: every step needs the right order.
    return own.SetAttributes("C:\\Game\\a.dat", FILE_ATTRIBUTE_NORMAL) &&
           ReadAttributes(hostPath, "a.dat", attributes) && attributes == FILE_ATTRIBUTE_ARCHIVE &&
           own.SetAttributes("C:\\Game\\a.dat", kHidden | kReadOnly) &&
           ReadAttributes(hostPath, "a.dat", attributes) &&
           attributes == (FILE_ATTRIBUTE_ARCHIVE | kHidden | kReadOnly) &&
           own.SetAttributes("C:\\Game\\a.dat", kHidden) &&
           own.SetAttributes("C:\\Game\\a.dat", kReadOnly) &&
           ReadAttributes(hostPath, "a.dat", attributes) &&
           attributes == (FILE_ATTRIBUTE_ARCHIVE | kReadOnly) &&
           own.SetAttributes("C:\\Game\\a.dat", kHidden | kReadOnly) &&
           own.CopyFile("C:\\Game\\a.dat", "C:\\Game\\b.dat", false) &&
           ReadAttributes(directory + "/drive_c/Game/b.dat", "b.dat", attributes) &&
           attributes == (FILE_ATTRIBUTE_ARCHIVE | kHidden | kReadOnly) &&
           // Refused like any other owner's read-only target.
           !own.CopyFile("C:\\Game\\a.dat", "C:\\Game\\b.dat", false);
  });
  // RunUnprivileged gives no value when it finds no user to switch to; the test is then skipped,
  // not failed.
  if (!result) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*result);
}

// A file held open for reading refuses a second opener in a forked child that has its own
// LinuxFileSystem. The refusal therefore rests on something the host shares between processes.
// Once the handle is closed, the same copy succeeds.
TEST_F(LinuxFileSystemTest, NoSharingHoldsAcrossProcesses) {
  WriteHostFile(prefix.OnC("Game/PACH.suk"), "data");
  FileHandle held = files.OpenForReading("C:\\Game\\PACH.suk");
  ASSERT_NE(held, kNoFile);
  std::string directory = prefix.Directory();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LinuxFileSystem other(directory);
    bool refused = other.OpenForReading("C:\\Game\\PACH.suk") == kNoFile &&
                   !other.CopyFile("C:\\Game\\PACH.suk", "C:\\Game\\copy", false);
    // _exit skips the test framework's teardown in the child; its exit status alone reports the
    // result.
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(files.Close(held));
  EXPECT_TRUE(files.CopyFile("C:\\Game\\PACH.suk", "C:\\Game\\copy", false));
}

// Read-only, hidden, both at once, and dot-file targets each refuse both a copy and a create.
// Afterwards the content, mode, stored attribute and modification time are exactly as before.
TEST_F(LinuxFileSystemTest, RefusedCopyLeavesTheTargetByteIdentical) {
  WriteHostFile(prefix.OnC("Game/new.dat"), "new content");
  struct Case {
    const char* name;
    mode_t mode;
    const char* stored;
  };
  const Case cases[] = {
      {"ro.dat", 0444, nullptr},
      {"hidden.dat", 0644, "0x2"},
      {"both.dat", 0444, "0x2"},
      {".dotfile", 0644, nullptr},
  };
  for (const Case& c : cases) {
    std::string path = prefix.OnC(std::string("Game/") + c.name);
    WriteHostFile(path, "old content", c.mode);
    if (c.stored != nullptr) SetDosAttrib(path, c.stored);
    // Access time 0 and modification time 1000000000 s. The modification time check at the end of
    // each case catches a refusal that still rewrote the file.
    struct timespec old[2] = {{0, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), old, 0);
    std::string dos = std::string("C:\\Game\\") + c.name;
    // Root could write it; Windows semantics refuse it all the same.
    EXPECT_FALSE(files.CopyFile("C:\\Game\\new.dat", dos.c_str(), false)) << c.name;
    EXPECT_EQ(files.CreateAlways(dos.c_str(), FILE_ATTRIBUTE_NORMAL), kNoFile) << c.name;
    EXPECT_EQ(ReadHostFile(path), "old content") << c.name;
    EXPECT_EQ(HostMode(path), c.mode) << c.name;
    EXPECT_EQ(DosAttrib(path), c.stored ? std::optional<std::string>(c.stored) : std::nullopt);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000) << c.name;
  }
  // Neither refused path leaves a temporary .pache- file behind.
  EXPECT_EQ(test::CountEntriesStartingWith(prefix.OnC("Game"), ".pache-"), 0);
}

// A 300000-byte, read-only, hidden source is copied over a writable 0640 target. The target takes
// the content, the hidden attribute, read-only and the nanosecond modification time of the source.
TEST_F(LinuxFileSystemTest, CopyTakesTheSourceTimeAndAttributes) {
  std::string source = prefix.OnC("Game/src.dat");
  WriteHostFile(source, std::string(300000, 's'), 0444);
  SetDosAttrib(source, "0x2");
  struct timespec times[2] = {{1200000000, 5}, {1300000000, 123456789}};
  utimensat(AT_FDCWD, source.c_str(), times, 0);
  WriteHostFile(prefix.OnC("Game/dst.dat"), "old", 0640);
  // The DOS names differ in case from the host names, yet the copy finds src.dat and dst.dat.
  ASSERT_TRUE(files.CopyFile("C:\\Game\\SRC.dat", "C:\\Game\\DST.DAT", false));
  std::string target = prefix.OnC("Game/dst.dat");
  EXPECT_EQ(ReadHostFile(target), std::string(300000, 's'));
  EXPECT_EQ(DosAttrib(target), "0x2");
  EXPECT_EQ(HostMode(target), 0440u);  // the target's own mode, made read-only
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1300000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(test::CountEntriesStartingWith(prefix.OnC("Game"), ".pache-"), 0);
  // The dot rule of the source travels as an explicit hidden bit.
  WriteHostFile(prefix.OnC("Game/.hidden"), "h");
  ASSERT_TRUE(files.CopyFile("C:\\Game\\.hidden", "C:\\Game\\visible", false));
  EXPECT_EQ(DosAttrib(prefix.OnC("Game/visible")), "0x2");
}

// lstat checks the link entry itself. It must still be a link after the copy and the create, while
// the file it leads to takes both new contents.
TEST_F(LinuxFileSystemTest, ALinkedTargetStaysALink) {
  MakeHostFolder(prefix.OnC("Elsewhere"));
  WriteHostFile(prefix.OnC("Elsewhere/real.dat"), "old");
  ASSERT_EQ(symlink("../Elsewhere/real.dat", prefix.OnC("Game/link.dat").c_str()), 0);
  WriteHostFile(prefix.OnC("Game/src"), "new");
  ASSERT_TRUE(files.CopyFile("C:\\Game\\src", "C:\\Game\\link.dat", false));
  struct stat info;
  ASSERT_EQ(lstat(prefix.OnC("Game/link.dat").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadHostFile(prefix.OnC("Elsewhere/real.dat")), "new");
  ASSERT_TRUE(WriteDos("C:\\Game\\link.dat", "newer"));
  EXPECT_EQ(ReadHostFile(prefix.OnC("Elsewhere/real.dat")), "newer");
}

// A reader thread keeps reading the target while twenty copies alternate between a 64 KiB source
// and a 3 MiB source. Each read must equal one whole source; anything else is counted as torn.
TEST_F(LinuxFileSystemTest, ACopyNeverShowsATornTarget) {
  const std::string small(64 * 1024, 'a');
  const std::string large(3 * 1024 * 1024, 'b');
  WriteHostFile(prefix.OnC("Game/small"), small);
  WriteHostFile(prefix.OnC("Game/large"), large);
  WriteHostFile(prefix.OnC("Game/target"), small);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::string target = prefix.OnC("Game/target");
  std::thread reader([&] {
    while (!stop.load()) {
      std::string seen = ReadHostFile(target);
      if (seen != small && seen != large) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 20; ++i) {
    // Even i copies the large source and odd i the small one. The target starts small, so the
    // first copy already changes it.
    EXPECT_TRUE(files.CopyFile(i % 2 ? "C:\\Game\\small" : "C:\\Game\\large", "C:\\Game\\target",
                               false));
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

// In a child process whose files may not grow past a few bytes, so that
// writes fail the way a full disk fails them.
bool WithSmallFileLimit(const std::function<bool()>& body) {
  // The body runs in the child only; the parent just waits for it and reads its exit status.
  pid_t child = fork();
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child, as a full disk would make it fail.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both 4 bytes, so the 26-byte log write and the 23-byte copy cannot
    // fit.
    struct rlimit limit = {4, 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  // True only for a child that exited normally with status 0; a crash or a signal counts as
  // failure.
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LinuxFileSystemTest, AFailedWriteLeavesTheOldFile) {
  WriteHostFile(prefix.OnC("Game/big"), "a longer source content");
  WriteHostFile(prefix.OnC("Game/log"), "old log");
  WriteHostFile(prefix.OnC("Game/target"), "old target");
  std::string directory = prefix.Directory();
  EXPECT_TRUE(WithSmallFileLimit([&directory] {
    LinuxFileSystem limited(directory);
    FileHandle log = limited.CreateAlways("C:\\Game\\log", FILE_ATTRIBUTE_HIDDEN);
    if (log == kNoFile) return false;
    bool wrote = limited.Write(log, "a new log that is too long", 26);
    bool closed = limited.Close(log);
    bool copied = limited.CopyFile("C:\\Game\\big", "C:\\Game\\target", false);
    // All three must fail, which shows the limit took effect on the write, on the close that
    // commits it, and on the copy.
    return !wrote && !closed && !copied;
  }));
  EXPECT_EQ(ReadHostFile(prefix.OnC("Game/log")), "old log");
  // The hidden bit requested belonged to the failed replacement, so the old log still has no
  // stored attribute.
  EXPECT_EQ(DosAttrib(prefix.OnC("Game/log")), std::nullopt);
  EXPECT_EQ(ReadHostFile(prefix.OnC("Game/target")), "old target");
  EXPECT_EQ(test::CountEntriesStartingWith(prefix.OnC("Game"), ".pache-"), 0);
}

// Until Close, CreateAlways writes into a .pache- temporary file. DiscardPendingReplacements
// removes that file, the later Close then fails, and no file named half ever appears.
TEST_F(LinuxFileSystemTest, PendingReplacementsCanBeDiscarded) {
  FileHandle file = files.CreateAlways("C:\\Game\\half", FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, kNoFile);
  ASSERT_TRUE(files.Write(file, "part", 4));
  EXPECT_EQ(test::CountEntriesStartingWith(prefix.OnC("Game"), ".pache-"), 1);
  DiscardPendingReplacements();
  EXPECT_EQ(test::CountEntriesStartingWith(prefix.OnC("Game"), ".pache-"), 0);
  EXPECT_FALSE(files.Close(file));
  EXPECT_EQ(test::CountEntriesStartingWith(prefix.OnC("Game"), "half"), 0);
}

// Copies are visible as soon as CopyFile returns. FlushCopies later makes the folders they landed
// in durable in one pass and then forgets them, so a second flush finds nothing to do.
TEST_F(LinuxFileSystemTest, CopiesAreInPlaceAtOnceAndTheirFoldersFlushedTogether) {
  WriteHostFile(prefix.OnC("Game/src"), "new");
  ASSERT_TRUE(files.CreateDirectory("C:\\Game\\sub"));
  ASSERT_TRUE(files.CopyFile("C:\\Game\\src", "C:\\Game\\sub\\a", false));
  ASSERT_TRUE(files.CopyFile("C:\\Game\\src", "C:\\Game\\b", false));
  // The flush waits; the copies do not.
  EXPECT_EQ(ReadHostFile(prefix.OnC("Game/sub/a")), "new");
  EXPECT_EQ(ReadHostFile(prefix.OnC("Game/b")), "new");
  EXPECT_TRUE(files.FlushCopies());
  EXPECT_TRUE(files.FlushCopies()) << "nothing left to flush";

  // A folder that went away before its flush: the copy in it cannot be
  // made durable, and the next flush starts afresh.
  ASSERT_TRUE(files.CreateDirectory("C:\\Game\\gone"));
  ASSERT_TRUE(files.CopyFile("C:\\Game\\src", "C:\\Game\\gone\\c", false));
  ASSERT_EQ(unlink(prefix.OnC("Game/gone/c").c_str()), 0);
  ASSERT_EQ(rmdir(prefix.OnC("Game/gone").c_str()), 0);
  // The last copy's folder is gone, so this flush fails. It still clears what it held, because the
  // next flush succeeds.
  EXPECT_FALSE(files.FlushCopies());
  EXPECT_TRUE(files.FlushCopies());
}

}  // namespace
}  // namespace pache::linux
