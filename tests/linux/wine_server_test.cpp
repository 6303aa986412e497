// Finding a running wineserver for a prefix in every place a Wine build
// keeps its server folder, and a clear answer for odd folders and files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/linux/wine/wine_server.h"
#include "tests/linux/server_lock_holder.h"
#include "tests/linux/temp_prefix.h"

namespace pache::linux {
namespace {

using test::MakeHostFolder;
using test::ServerFolderName;
using test::ServerLockHolder;
using test::TempPrefix;
using test::WriteHostFile;

// Leaves a socket file that nothing listens on any more, as a crashed
// server does.
void LeaveStaleSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// A prefix, with two temporary folders of its own standing for /tmp and
// $TMPDIR, and a work folder for layouts no build makes by itself.
class WineServerTest : public ::testing::Test {
 public:
  void SetUp() override {
    MakeHostFolder(Tmp());
    MakeHostFolder(TmpDir());
    MakeHostFolder(Elsewhere());
    places = {{Tmp(), TmpDir()}, "/proc"};
  }
  std::string Prefix() const { return prefix.Directory() + "/prefix"; }
  std::string Tmp() const { return prefix.Directory() + "/tmp"; }
  std::string TmpDir() const { return prefix.Directory() + "/tmpdir"; }
  std::string Elsewhere() const { return prefix.Directory() + "/elsewhere"; }
  std::string Name() const { return ServerFolderName(Prefix()); }

  // Makes `folder` (and its parents) as Wine leaves a server folder after
  // a crash: a lock nobody holds and a socket nobody listens on.
  void MakeStaleServerFolder(const std::string& folder) {
    ASSERT_EQ(std::system(("mkdir -p -m 700 '" + folder + "'").c_str()), 0);
    WriteHostFile(folder + "/lock", "", 0600);
    LeaveStaleSocket(folder + "/socket");
  }

  TempPrefix prefix;
  WineServerPlaces places;
};

TEST_F(WineServerTest, FoundInEachPlaceAWineBuildKeepsItsFolder) {
  struct Case {
    const char* layout;
    std::function<std::string(WineServerTest&)> folder;  // the prefix's wineserver file written
    bool byProcess;  // found only through the working folders of processes
  };
  const Case cases[] = {
      {"upstream: /tmp/.wine-<uid>",
       [](WineServerTest& t) { return t.Tmp() + "/.wine-" + std::to_string(getuid()) + "/" + t.Name(); },
       false},
      {"Debian: the folder named in <prefix>/wineserver, below /tmp",
       [](WineServerTest& t) {
         WriteHostFile(t.Prefix() + "/wineserver", "wine-tSNcLb");
         return t.Tmp() + "/wine-tSNcLb/" + t.Name();
       },
       false},
      {"Debian: the named folder below $TMPDIR",
       [](WineServerTest& t) {
         WriteHostFile(t.Prefix() + "/wineserver", "wine-EOKrec");
         return t.TmpDir() + "/wine-EOKrec/" + t.Name();
       },
       false},
      {"Debian: a name ending in a line feed is used as it stands",
       [](WineServerTest& t) {
         WriteHostFile(t.Prefix() + "/wineserver", "wine-nl\n");
         return t.Tmp() + "/wine-nl\n/" + t.Name();
       },
       false},
      {"Android: <prefix>/.wineserver",
       [](WineServerTest& t) { return t.Prefix() + "/.wineserver/" + t.Name(); }, false},
      {"any other place: the server's working folder",
       [](WineServerTest& t) { return t.Elsewhere() + "/a/b/" + t.Name(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // Each layout is found on its own: the stand-in works in its folder.
    places.processTable = c.byProcess ? "/proc" : "";
    MakeHostFolder(Prefix());
    std::string folder = c.folder(*this);
    MakeStaleServerFolder(folder);
    EXPECT_EQ(RunningWineServerFolder(Prefix(), places), "") << "stale folder";
    {
      ServerLockHolder server(folder);
      EXPECT_EQ(RunningWineServerFolder(Prefix(), places), folder) << "lock held";
    }
    EXPECT_EQ(RunningWineServerFolder(Prefix(), places), "") << "server gone";
    ASSERT_EQ(std::system(("rm -rf '" + Prefix() + "' '" + Tmp() + "'/* '" + TmpDir() + "'/* '" +
                           Elsewhere() + "'/*")
                              .c_str()),
              0);
  }
}

TEST_F(WineServerTest, OddFilesAndFoldersGiveAClearAnswer) {
  MakeHostFolder(Prefix());
  std::string named = Tmp() + "/wine-AbCdEf/" + Name();
  MakeStaleServerFolder(named);
  ServerLockHolder server(named);
  places.processTable = "";  // the stand-in works in its folder
  EXPECT_EQ(RunningWineServerFolder(Prefix(), places), "") << "no wineserver file names it";

  struct Case {
    const char* what;
    std::function<void(WineServerTest&)> make;
  };
  const Case notRunning[] = {
      {"empty wineserver file", [](WineServerTest& t) { WriteHostFile(t.Prefix() + "/wineserver", ""); }},
      {"garbage", [](WineServerTest& t) { WriteHostFile(t.Prefix() + "/wineserver", "\xff\x01 ?*\n\n"); }},
      {"a path that climbs",
       [](WineServerTest& t) { WriteHostFile(t.Prefix() + "/wineserver", "../../../../../../etc"); }},
      {"an absolute path", [](WineServerTest& t) { WriteHostFile(t.Prefix() + "/wineserver", "/etc"); }},
      {"a zero byte before the name",
       [](WineServerTest& t) { WriteHostFile(t.Prefix() + "/wineserver", std::string("\0wine-AbCdEf", 12)); }},
      {"a pipe named wineserver",
       [](WineServerTest& t) { ASSERT_EQ(mkfifo((t.Prefix() + "/wineserver").c_str(), 0600), 0); }},
      {"a folder named wineserver", [](WineServerTest& t) { MakeHostFolder(t.Prefix() + "/wineserver"); }},
  };
  for (const Case& c : notRunning) {
    SCOPED_TRACE(c.what);
    c.make(*this);
    EXPECT_EQ(RunningWineServerFolder(Prefix(), places), "");
    ASSERT_EQ(std::system(("rm -rf '" + Prefix() + "/wineserver'").c_str()), 0);
  }
  // The name cut at a zero byte, as a text is.
  WriteHostFile(Prefix() + "/wineserver", std::string("wine-AbCdEf\0junk", 16));
  EXPECT_EQ(RunningWineServerFolder(Prefix(), places), named);

  EXPECT_EQ(RunningWineServerFolder(Prefix() + "/missing", places), "") << "no such prefix";
  EXPECT_EQ(RunningWineServerFolder(Elsewhere(), places), "") << "a folder that is not a prefix";
}

TEST_F(WineServerTest, ALockThatIsNoFileOrAForeignFolderIsNoServer) {
  MakeHostFolder(Prefix());
  std::string folder = Tmp() + "/.wine-" + std::to_string(getuid()) + "/" + Name();
  ASSERT_EQ(std::system(("mkdir -p -m 700 '" + folder + "'").c_str()), 0);
  // A pipe where the lock should be: no hang, no server.
  ASSERT_EQ(mkfifo((folder + "/lock").c_str(), 0600), 0);
  EXPECT_FALSE(WineServerRunningIn(folder, getuid()));
  unlink((folder + "/lock").c_str());

  // A held lock in a folder of another user than the prefix's owner: no
  // Wine of the owner serves the prefix from there.
  ServerLockHolder server(folder);
  EXPECT_TRUE(WineServerRunningIn(folder, getuid()));
  EXPECT_FALSE(WineServerRunningIn(folder, getuid() + 1));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(RunningWineServerFolder(Prefix(), places), "") << "folder of another user";
  }
}

// A server in a sandbox whose /tmp is its own works in a folder that no
// path outside names: it is seen through its process's own links.
TEST_F(WineServerTest, ASandboxedServerIsSeenThroughItsProcess) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  MakeHostFolder(Prefix());
  WriteHostFile(Prefix() + "/wineserver", "wine-Sandbx");
  std::string folder = Tmp() + "/wine-Sandbx/" + Name();
  places.tmpFolders = {Tmp()};
  {
    ServerLockHolder server(folder, Tmp());
    struct stat outside {};
    ASSERT_NE(stat(folder.c_str(), &outside), 0) << "the folder shows outside the sandbox";
    std::string found = RunningWineServerFolder(Prefix(), places);
    EXPECT_EQ(found.rfind(folder + " (seen through /proc/", 0), 0u) << found;
    places.processTable = "";
    EXPECT_EQ(RunningWineServerFolder(Prefix(), places), "") << "only the process shows it";
    places.processTable = "/proc";
  }
  EXPECT_EQ(RunningWineServerFolder(Prefix(), places), "") << "server gone";
}

// A folder another user planted where the user's own would be holds no
// server of the user's, even one the user may not look into.
TEST_F(WineServerTest, APlantedFolderOfAnotherUserIsNoServer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a folder of another user";
  MakeHostFolder(Prefix());
  test::GiveToUnprivileged(prefix.Directory());
  std::string planted = Tmp() + "/.wine-65534";
  ASSERT_EQ(std::system(("mkdir -m 700 '" + planted + "'").c_str()), 0);
  std::optional<bool> none = test::RunUnprivileged(
      [&] { return RunningWineServerFolder(Prefix(), places).empty(); });
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(*none) << "an unreadable folder of root counted as the user's server";
}

TEST_F(WineServerTest, WithoutALockFileASocketThatAnswers) {
  std::string folder = Tmp() + "/server";
  MakeHostFolder(folder);
  EXPECT_FALSE(WineServerRunningIn(folder, getuid())) << "empty folder";
  LeaveStaleSocket(folder + "/socket");
  EXPECT_FALSE(WineServerRunningIn(folder, getuid())) << "stale socket";
  unlink((folder + "/socket").c_str());
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder + "/socket").c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  EXPECT_TRUE(WineServerRunningIn(folder, getuid())) << "socket answers";
  close(listening);
}

TEST(WineServerPlacesTest, TmpAndTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  std::string keep = saved != nullptr ? saved : "";
  setenv("TMPDIR", "/var/tmp/x", 1);
  WineServerPlaces places = SystemWineServerPlaces();
  EXPECT_EQ(places.tmpFolders, (std::vector<std::string>{"/tmp", "/var/tmp/x"}));
  EXPECT_EQ(places.processTable, "/proc");
  unsetenv("TMPDIR");
  EXPECT_EQ(SystemWineServerPlaces().tmpFolders, std::vector<std::string>{"/tmp"});
  if (saved != nullptr) setenv("TMPDIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace pache::linux
