// Processes, threads and time on the host: the per-user and per-prefix
// instance locks, the channel through which a later copy reaches the
// first, the removal of a killed run's leftovers, the clock.
#include "platform/linux/process/system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/process/instance_channel.h"
#include "platform/linux/files/replacement_file.h"
#include "tests/linux/temp_prefix.h"

namespace pache::linux {
namespace {

// Reports a failed check of a child process on its standard error.
bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "failed: %s\n", what);
  return ok;
}

// The result of `body` run in another process (inheriting this one's
// mount namespace), or false when it could not run.
bool InChild(const std::function<bool()>& body) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(body() ? 0 : 1);
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ExpectPassed(std::optional<bool> result) {
  ASSERT_TRUE(result.has_value()) << "needs root for a mount namespace of its own";
  EXPECT_TRUE(*result);
}

class LinuxSystemTest : public ::testing::Test {
 protected:
  test::TempPrefix prefix;
  test::TempPrefix other;
};

// The lock's place depends on the user alone: a copy started from another
// session (another XDG_RUNTIME_DIR, or none) is still a second copy, and
// reaches the first through the same socket.
TEST_F(LinuxSystemTest, ASecondCopyOfTheUserIsOneWhateverItsEnvironment) {
  std::string runtime = prefix.Directory() + "/run";
  ExpectPassed(test::RunWithOwnLockFolders([&] {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::atomic<int> asked{0};
    LinuxSystem first(prefix.Directory(), [&asked](const char* className) {
      ++asked;
      return std::string(className) == "pache";
    });
    if (!Check(first.AcquireInstanceLock("pache") == InstanceLockResult::Acquired, "first lock"))
      return false;
    bool second = true;
    for (const char* environment : {"/run/user/elsewhere", ""}) {
      second &= InChild([&] {
        if (*environment == '\0') {
          unsetenv("XDG_RUNTIME_DIR");
        } else {
          setenv("XDG_RUNTIME_DIR", environment, 1);
        }
        // On another prefix too: the user's lock alone makes it a second copy.
        LinuxSystem later(other.Directory(), nullptr);
        return Check(later.AcquireInstanceLock("pache") == InstanceLockResult::AlreadyExists,
                     "second copy") &&
               Check(AskOtherInstanceToFront("pache"), "asked the first") &&
               Check(!AskOtherInstanceToFront("other"), "no window of another class");
      });
    }
    // Another name is another lock.
    LinuxSystem third(other.Directory(), nullptr);
    return Check(second, "second copies") && Check(asked.load() == 4, "requests answered") &&
           Check(third.AcquireInstanceLock("other") == InstanceLockResult::Acquired, "other name");
  }));
}

// Two users never work on one prefix together, whichever starts first;
// each still has a lock of their own for other prefixes. A user who may
// not write a prefix takes no lock of it (nothing of it can change), and
// is told so.
TEST_F(LinuxSystemTest, OnePrefixOneRunWhoeverStartsIt) {
  test::GiveToUnprivileged(other.Directory());
  ExpectPassed(test::RunWithOwnLockFolders([&] {
    LinuxSystem root(prefix.Directory(), nullptr);
    if (!Check(root.AcquireInstanceLock("pache") == InstanceLockResult::Acquired, "root's lock"))
      return false;
    bool user = InChild([&] {
      std::optional<bool> result = test::RunUnprivileged([&] {
        bool told = false;
        LinuxSystem onRootsPrefix(prefix.Directory(), nullptr, nullptr,
                                  [&told](LockKind lock, const Failure& why) {
                                    told = lock == LockKind::Prefix &&
                                           why.cause == Cause::FolderReadOnly;
                                  });
        bool goesOn = onRootsPrefix.AcquireInstanceLock("pache") == InstanceLockResult::Acquired;
        LinuxSystem onOwnPrefix(other.Directory(), nullptr);
        return Check(goesOn && told, "the user on root's prefix, told") &&
               Check(onOwnPrefix.AcquireInstanceLock("other") == InstanceLockResult::Acquired,
                     "the user on another prefix");
      });
      return result.value_or(false);
    });
    return Check(user, "user");
  }));
  // The user holds their prefix: root is refused there meanwhile.
  ExpectPassed(test::RunWithOwnLockFolders([&] {
    int held[2], done[2];
    if (pipe(held) != 0 || pipe(done) != 0) return false;
    pid_t holder = fork();
    if (holder == 0) {
      std::optional<bool> ok = test::RunUnprivileged([&] {
        LinuxSystem own(other.Directory(), nullptr);
        bool locked = own.AcquireInstanceLock("pache") == InstanceLockResult::Acquired;
        char byte = locked ? '1' : '0';
        (void)!write(held[1], &byte, 1);
        (void)!read(done[0], &byte, 1);
        return locked;
      });
      _exit(ok.value_or(false) ? 0 : 1);
    }
    char byte = '0';
    bool holding = read(held[0], &byte, 1) == 1 && byte == '1';
    LinuxSystem later(other.Directory(), nullptr);
    bool refused = later.AcquireInstanceLock("pache") == InstanceLockResult::AlreadyExists;
    (void)!write(done[1], "x", 1);
    int status = 0;
    waitpid(holder, &status, 0);
    return Check(holding, "the user holds their prefix") && Check(refused, "root on it");
  }));
}

// The session's own folder, when the system made one for the user, holds
// the lock; one that is not the user's alone is passed over.
TEST_F(LinuxSystemTest, TheSessionFolderHoldsTheLockWhenItIsTheUsers) {
  ExpectPassed(test::RunWithOwnLockFolders([&] {
    test::MakeHostFolder("/run/user/0");
    chmod("/run/user/0", 0700);
    LinuxSystem first(prefix.Directory(), nullptr);
    bool there = first.AcquireInstanceLock("pache") == InstanceLockResult::Acquired &&
                 test::CountEntriesStartingWith("/run/user/0", "pache.lock") == 1 &&
                 test::CountEntriesStartingWith("/tmp/pache-0", "pache.lock") == 0;
    chmod("/run/user/0", 0755);
    LinuxSystem second(other.Directory(), nullptr);
    bool passedOver = second.AcquireInstanceLock("other") == InstanceLockResult::Acquired &&
                      test::CountEntriesStartingWith("/tmp/pache-0", "other.lock") == 1;
    return Check(there, "in the session folder") && Check(passedOver, "open session folder");
  }));
}

TEST_F(LinuxSystemTest, NobodyListeningMeansNoWindow) {
  ExpectPassed(test::RunWithOwnLockFolders([&] {
    bool none = !AskOtherInstanceToFront("pache");
    test::WriteHostFile("/tmp/pache-0/pache.socket", "stale");
    bool stale = !AskOtherInstanceToFront("pache");
    // The next holder of the lock takes the name over.
    LinuxSystem first(prefix.Directory(), [](const char*) { return true; });
    return Check(none, "no socket") && Check(stale, "stale socket") &&
           Check(first.AcquireInstanceLock("pache") == InstanceLockResult::Acquired, "lock") &&
           Check(AskOtherInstanceToFront("pache"), "asked");
  }));
}

// A lock that is not a file fails the run; a user's folder that is not
// theirs alone is never used, and the run goes on under the prefix's lock,
// told so; a prefix that is not there has nothing to lock.
TEST_F(LinuxSystemTest, AnUnusableLockIsAFailureAndAnUntrustedOneIsPassedOver) {
  ExpectPassed(test::RunWithOwnLockFolders([&] {
    std::vector<LockKind> notes;
    auto note = [&notes](LockKind lock, const Failure&) { notes.push_back(lock); };
    LinuxSystem system(prefix.Directory(), nullptr, nullptr, note);
    bool names = system.AcquireInstanceLock("a/b") == InstanceLockResult::Failed &&
                 system.AcquireInstanceLock("") == InstanceLockResult::Failed;
    test::MakeHostFolder("/tmp/pache-0/pache.lock");  // not a file
    bool user = system.AcquireInstanceLock("pache") == InstanceLockResult::Failed;
    test::MakeHostFolder(other.Directory() + "/.pache.lock");
    LinuxSystem onOther(other.Directory(), nullptr);
    bool inPrefix = onOther.AcquireInstanceLock("second") == InstanceLockResult::Failed;
    test::WriteHostFile(prefix.Directory() + "/file", "not a prefix");
    LinuxSystem onAFile(prefix.Directory() + "/file", nullptr, nullptr, note);
    bool noPrefix = onAFile.AcquireInstanceLock("third") == InstanceLockResult::Acquired &&
                    notes.empty();
    // A folder open to others is nobody's to trust, nor one of another user.
    chmod("/tmp/pache-0", 0777);
    bool open = system.AcquireInstanceLock("fourth") == InstanceLockResult::Acquired &&
                notes == std::vector<LockKind>{LockKind::User};
    chmod("/tmp/pache-0", 0700);
    test::GiveToUnprivileged("/tmp/pache-0");
    test::TempPrefix third;  // this process holds the first prefix's lock now
    LinuxSystem onThird(third.Directory(), nullptr, nullptr, note);
    bool others = onThird.AcquireInstanceLock("fifth") == InstanceLockResult::Acquired &&
                  notes.size() == 2 && test::CountEntriesStartingWith("/tmp/pache-0", "fifth") == 0;
    return Check(names, "names") && Check(user, "user lock") && Check(inPrefix, "prefix lock") &&
           Check(noPrefix, "no prefix") && Check(open, "open folder") &&
           Check(others, "another user's folder");
  }));
}

// Once the prefix is locked, a killed run's temporary files go: from the
// prefix folder at once, from another folder when it is first written.
// Nothing else, not even what merely looks like one.
TEST_F(LinuxSystemTest, LeftoversOfAKilledRunAreRemovedOnceLocked) {
  std::string install = prefix.OnC("Game");
  test::MakeHostFolder(install + "/sub");
  const char* kept[] = {".pache-abc12", ".pache-abc1234", ".pache-ab.123", "pache-abc123",
                        "x.pache-abc123"};
  for (const std::string& folder : {prefix.Directory(), install}) {
    test::WriteHostFile(folder + "/.pache-a1B2c3", "left");
    for (const char* name : kept) test::WriteHostFile(folder + "/" + name, "kept");
    test::MakeHostFolder(folder + "/.pache-dir123");
    std::filesystem::create_symlink(folder + "/pache-abc123", folder + "/.pache-lnk123");
  }
  test::WriteHostFile(install + "/sub/.pache-a1B2c3", "kept");
  auto survivors = [&](const std::string& folder) {
    return test::CountEntriesStartingWith(folder, ".pache-a1B2c3");
  };
  ExpectPassed(test::RunWithOwnLockFolders([&] {
    bool before = Check(survivors(prefix.Directory()) == 1, "nothing removed before the lock");
    RemoveLeftoversBeside(install + "/file");
    before &= Check(survivors(install) == 1, "nothing removed before the lock");
    LinuxSystem system(prefix.Directory(), nullptr);
    if (!Check(system.AcquireInstanceLock("pache") == InstanceLockResult::Acquired, "lock"))
      return false;
    bool prefixSwept = Check(survivors(prefix.Directory()) == 0, "prefix swept");
    bool installWaits = Check(survivors(install) == 1, "install folder not yet met");
    RemoveLeftoversBeside(install + "/file");
    bool installSwept = Check(survivors(install) == 0, "install folder swept");
    return before && prefixSwept && installWaits && installSwept;
  }));
  for (const std::string& folder : {prefix.Directory(), install}) {
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/.pache-dir123"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/.pache-lnk123"));
  }
  EXPECT_TRUE(std::filesystem::exists(install + "/sub/.pache-a1B2c3"));
}

void SetFlag(void* argument) { static_cast<std::atomic<int>*>(argument)->store(1); }

TEST_F(LinuxSystemTest, ThreadsTimeAndMemory) {
  LinuxSystem system(prefix.Directory(), nullptr);
  std::atomic<int> flag{0};
  ASSERT_TRUE(system.StartThread(SetFlag, &flag));
  while (flag.load() == 0) system.Sleep(1);

  std::uint32_t before = system.GetTickCount();
  system.Sleep(20);
  EXPECT_GE(static_cast<std::uint32_t>(system.GetTickCount() - before), 20u);

  auto* block = static_cast<unsigned char*>(system.Allocate(4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  system.Release(block);
}

}  // namespace
}  // namespace pache::linux
