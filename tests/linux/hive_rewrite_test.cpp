// Writing a hive: only the changed value's lines and its key's time change,
// the file is replaced whole or not at all, links are kept, and nothing is
// written while a wineserver runs for the prefix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/linux/registry/hive_disk.h"
#include "platform/linux/registry/hive_file.h"
#include "platform/linux/registry/registry.h"
#include "platform/linux/wine/wine_server.h"
#include "tests/linux/hive_generator.h"
#include "tests/linux/server_lock_holder.h"
#include "tests/linux/temp_prefix.h"

namespace pache::linux {
namespace {

using test::ReadHostFile;
using test::TempPrefix;
using test::WriteHostFile;

// The lines of `after` that are not in `before` at the same place, and the
// other way round, for files whose line counts may differ by a few lines:
// a common head and tail are stripped.
struct LineDiff {
  std::vector<std::string> removed, added;
};
LineDiff Diff(const std::string& before, const std::string& after) {
  std::vector<std::string> a = test::HiveLines(before), b = test::HiveLines(after);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  LineDiff diff;
  diff.removed.assign(a.begin() + head, a.end() - tail);
  diff.added.assign(b.begin() + head, b.end() - tail);
  return diff;
}

// The 64-bit view, where the generated vendors' keys are.
constexpr std::uint32_t kNative = KEY_ALL_ACCESS | 0x0100;

const std::regex kKeyLine(R"(\[Software\\\\Wow6432Node\\\\Sample\\\\Game\] [0-9]+)");
const std::regex kTimeLine("#time=[0-9a-f]+");

class HiveRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteHostFile(SystemReg(), original); }
  void TearDown() override { SetHiveWriteFault(nullptr); }
  std::string SystemReg() const { return prefix.Directory() + "/system.reg"; }

  bool Set(const char* subkey, const char* name, std::uint32_t type, const std::string& data,
           std::uint32_t access = KEY_ALL_ACCESS) {
    LinuxRegistry registry(prefix.Directory());
    RegKey key = 0;
    if (!registry.OpenKey(HKEY_LOCAL_MACHINE, subkey, access, &key)) return false;
    bool set = registry.SetValue(key, name, type, reinterpret_cast<const std::uint8_t*>(data.data()),
                                 static_cast<std::uint32_t>(data.size()));
    registry.CloseKey(key);
    return set;
  }

  TempPrefix prefix;
  std::string original = test::GenerateSystemHive(4 << 20);
};

TEST_F(HiveRewriteTest, ChangingOneValueChangesOnlyItsLinesAndItsKeysTime) {
  ASSERT_TRUE(Set("Software\\Sample\\Game", "Version", REG_SZ, "1.10"));
  std::string after = ReadHostFile(SystemReg());
  // From the key line to the value line; the lines between are the same.
  LineDiff diff = Diff(original, after);
  ASSERT_EQ(diff.removed.size(), 5u);
  ASSERT_EQ(diff.added.size(), 5u);
  EXPECT_TRUE(std::regex_match(diff.added[0], kKeyLine)) << diff.added[0];
  EXPECT_TRUE(std::regex_match(diff.added[1], kTimeLine)) << diff.added[1];
  EXPECT_NE(diff.added[1], diff.removed[1]);
  EXPECT_EQ(diff.added[2], diff.removed[2]);
  EXPECT_EQ(diff.added[3], diff.removed[3]);
  EXPECT_EQ(diff.removed[4], "\"Version\"=\"1.02\"");
  // The text passed without its zero took the zero that follows it.
  EXPECT_EQ(diff.added[4], "\"Version\"=\"1.10\"");
  EXPECT_EQ(after.size() + diff.removed[0].size() + diff.removed[1].size(),
            original.size() + diff.added[0].size() + diff.added[1].size());
  // The key line's seconds are now.
  double seconds = std::stod(diff.added[0].substr(diff.added[0].rfind(' ') + 1));
  EXPECT_NEAR(seconds, static_cast<double>(time(nullptr)), 5.0);
}

TEST_F(HiveRewriteTest, TheSameDataWritesNothing) {
  struct stat before {};
  ASSERT_EQ(stat(SystemReg().c_str(), &before), 0);
  ASSERT_TRUE(Set("Software\\Sample\\Game", "Version", REG_SZ, std::string("1.02\0", 5)));
  ASSERT_TRUE(Set("Software\\Sample\\Game", "Version", REG_SZ, "1.02"));  // the zero follows
  struct stat after {};
  ASSERT_EQ(stat(SystemReg().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadHostFile(SystemReg()), original);
}

TEST_F(HiveRewriteTest, EditsWithinBlocks) {
  struct Case {
    const char* what;
    std::uint32_t access;
    const char* subkey;
    const char* name;
    std::uint32_t type;
    std::string data;
    std::vector<std::string> removed;  // besides the key and time lines
    std::vector<std::string> added;
  } cases[] = {
      {"hex over two lines replaced whole", kNative, "Software\\Vendor0003\\Product04\\Settings", "Blob", REG_SZ,
       std::string("x\0", 2),
       {"\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\",
        "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27"},
       {"\"Blob\"=\"x\""}},
      {"a number becomes a text", kNative, "Software\\Vendor0003\\Product04\\Settings", "flags", REG_SZ,
       std::string("on\0", 3),
       {"\"Flags\"=dword:00000040"},
       {"\"Flags\"=\"on\""}},
      {"a missing value is added at the end of its block", KEY_ALL_ACCESS, "Software\\Sample\\Game", "New", REG_DWORD,
       std::string("\x01\0\0\0", 4),
       {},
       {"\"New\"=dword:00000001"}},
  };
  for (const Case& c : cases) {
    WriteHostFile(SystemReg(), original);
    ASSERT_TRUE(Set(c.subkey, c.name, c.type, c.data, c.access)) << c.what;
    LineDiff diff = Diff(original, ReadHostFile(SystemReg()));
    // Leave out the key's time and the lines the change merely spans.
    std::vector<std::string> removed, added;
    for (const std::string& line : diff.removed)
      if (line[0] != '[' && line[0] != '#') removed.push_back(line);
    for (const std::string& line : diff.added) {
      auto same = std::find(removed.begin(), removed.end(), line);
      if (same != removed.end()) removed.erase(same);
      else if (line[0] != '[' && line[0] != '#') added.push_back(line);
    }
    EXPECT_EQ(removed, c.removed) << c.what;
    EXPECT_EQ(added, c.added) << c.what;
  }
  // The value added sits right after the key's last value.
  std::string after = ReadHostFile(SystemReg());
  EXPECT_NE(after.find("\"Version\"=\"1.02\"\n\"New\"=dword:00000001\n\n["), std::string::npos);
}

TEST_F(HiveRewriteTest, ManyChangesThroughOneRegistryStayInTheirKeys) {
  // Blocks without a #time line or seconds, and one at the very end
  // without its last line feed.
  original += "\n[Software\\\\Bare]\n\"Old\"=\"x\"\n\n[Software\\\\Last] 1\n\"End\"=dword:00000001";
  WriteHostFile(SystemReg(), original);
  struct Change {
    const char* subkey;
    const char* name;
    const char* text;
  } changes[] = {
      {"Software\\Vendor0001\\Product01\\Settings", "Path", "a"},
      {"Software\\Bare", "New", "inserted"},
      {"Software\\Vendor0001\\Product01\\Settings", "Path", "a much longer text than before"},
      {"Software\\Last", "End", "changed"},
      {"Software\\Last", "Added", "after"},
      {"Software\\Vendor0000\\Product00\\Settings", "", "first"},
      {"Software\\Bare", "Old", "y"},
  };
  LinuxRegistry registry(prefix.Directory());
  for (const Change& c : changes) {
    RegKey key = 0;
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, c.subkey, kNative, &key)) << c.subkey;
    ASSERT_TRUE(registry.SetValue(key, c.name, REG_SZ, reinterpret_cast<const std::uint8_t*>(c.text),
                                  static_cast<std::uint32_t>(std::strlen(c.text))))
        << c.subkey << " " << c.name;
    registry.CloseKey(key);
  }
  // What the same registry and a fresh one read: the last text of each.
  LinuxRegistry fresh(prefix.Directory());
  for (LinuxRegistry* reader : {&registry, &fresh}) {
    for (const Change& c : changes) {
      const char* expected = c.text;
      for (const Change& later : changes)
        if (std::string(later.subkey) == c.subkey && std::string(later.name) == c.name) expected = later.text;
      RegKey key = 0;
      ASSERT_TRUE(reader->OpenKey(HKEY_LOCAL_MACHINE, c.subkey, kNative, &key)) << c.subkey;
      char data[64] = {};
      std::uint32_t size = sizeof data;
      ASSERT_TRUE(reader->QueryValue(key, c.name, nullptr, reinterpret_cast<std::uint8_t*>(data), &size));
      EXPECT_STREQ(data, expected) << c.subkey << " " << c.name;
      reader->CloseKey(key);
    }
  }
  std::string after = ReadHostFile(SystemReg());
  EXPECT_NE(after.find("\n[Software\\\\Bare]\n#time="), std::string::npos);
  EXPECT_TRUE(after.ends_with("\"End\"=\"changed\"\n\"Added\"=\"after\"\n")) << after.substr(after.size() - 200);
}

TEST_F(HiveRewriteTest, KeysWithoutABlockGetOneAndReadBack) {
  LinuxRegistry registry(prefix.Directory());
  RegKey key = 0;
  // Software\Wow6432Node\Sample exists only through its subkey.
  ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample", KEY_ALL_ACCESS, &key));
  ASSERT_TRUE(registry.SetValue(key, "Where", REG_SZ, reinterpret_cast<const std::uint8_t*>("here"), 4));
  RegKey created = 0;
  ASSERT_TRUE(registry.CreateKey(key, "New\\Deeper", KEY_ALL_ACCESS, &created));
  ASSERT_TRUE(registry.SetValue(created, "", REG_SZ, reinterpret_cast<const std::uint8_t*>("deep"), 4));
  std::string after = ReadHostFile(SystemReg());
  EXPECT_EQ(after.compare(0, original.size(), original), 0);  // everything before is kept
  std::string tail = std::regex_replace(after.substr(original.size()), std::regex(R"(\] [0-9]+\n#time=[0-9a-f]+\n)"), "]\n");
  EXPECT_EQ(tail,
            "\n[Software\\\\Wow6432Node\\\\Sample]\n\"Where\"=\"here\"\n"
            "\n[Software\\\\Wow6432Node\\\\Sample\\\\New\\\\Deeper]\n@=\"deep\"\n");
  LinuxRegistry again(prefix.Directory());
  ASSERT_TRUE(again.OpenKey(HKEY_LOCAL_MACHINE, "software\\sample\\new\\deeper", KEY_READ, &key));
  char data[16] = {};
  std::uint32_t size = sizeof data;
  ASSERT_TRUE(again.QueryValue(key, "", nullptr, reinterpret_cast<std::uint8_t*>(data), &size));
  EXPECT_STREQ(data, "deep");
  // Opening what exists creates nothing.
  ASSERT_TRUE(again.CreateKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Game", KEY_ALL_ACCESS, &key));
  EXPECT_EQ(ReadHostFile(SystemReg()), after);
}

// Two texts that a round trip once changed: a value added after hex data
// whose last line ends in a continuation became part of that data, and a
// key name ending in zeros lost one when its block was written.
TEST(HiveRoundTrip, TheWriterChangesOnlyWhatItIsAskedTo) {
  struct Case {
    const char* what;
    std::string hive;
    std::vector<std::u16string> key;
    std::string newBlock;  // the key line the writer adds, or "" when none
  } cases[] = {
      {"continuation at the end", std::string(kHiveSignature) + "\n[Sample] 1\n\"\"=hex:01,\\",
       {u"Sample"}, ""},
      {"continuation before a blank line",
       std::string(kHiveSignature) + "\n[Sample] 1\n\"\"=hex:01,\\ trailing\n\n[Other] 1\n",
       {u"Sample"}, ""},
      {"zeros ending a key name",
       std::string(kHiveSignature) + "\n[Sample\\\\Deep\\0\\0\\\\Deeper] 1\n",
       {u"Sample", std::u16string(u"Deep\0\0", 6)}, "[Sample\\\\Deep\\0\\0] 1765400000\n"},
  };
  TempPrefix prefix;
  std::string path = prefix.Directory() + "/system.reg";
  for (const Case& c : cases) {
    WriteHostFile(path, c.hive);
    HiveFile hive;
    Failure ignored;
    LoadHiveFile(path, hive, ignored);
    ASSERT_TRUE(hive.Valid()) << c.what;
    int key = hive.FindPath(c.key);
    ASSERT_NE(key, HiveFile::kNoKey) << c.what;
    HiveValue before;
    bool hadDefault = hive.FindValue(key, u"", before);
    bool unchanged = false;
    hive.Edit(hive.SetValueEdits(key, u"New", REG_DWORD, std::string("\x2a\0\0\0", 4),
                                 KeyTime{1765400000, 0x1dc6b0000000000ull}, unchanged));
    WriteHostFile(path, hive.Content());
    HiveFile after;
    LoadHiveFile(path, after, ignored);
    int found = after.FindPath(c.key);
    ASSERT_NE(found, HiveFile::kNoKey) << c.what;
    HiveValue added, kept;
    ASSERT_TRUE(after.FindValue(found, u"New", added)) << c.what << "\n" << hive.Content();
    EXPECT_EQ(added.value.data, std::string("\x2a\0\0\0", 4)) << c.what;
    if (hadDefault) {
      ASSERT_TRUE(after.FindValue(found, u"", kept)) << c.what;
      EXPECT_EQ(kept.value.data, before.value.data) << c.what;
    }
    if (!c.newBlock.empty()) {
      EXPECT_NE(hive.Content().find(c.newBlock), std::string::npos) << c.what << "\n" << hive.Content();
    }
  }
}

// A linked hive is replaced, never rewritten in place: through a symbolic
// link the file it leads to is replaced beside itself and the link stays;
// a hard-linked hive gets a new file and its other name keeps the old
// text. A fault at any step leaves every name with the old text whole.
TEST_F(HiveRewriteTest, LinkedHivesAreReplacedWholeOrNotAtAll) {
  struct Case {
    const char* what;
    bool symbolic;
    const char* failing;  // the step that fails, or null
  } cases[] = {
      {"symbolic link", true, nullptr}, {"symbolic link", true, "write"},
      {"symbolic link", true, "commit"}, {"hard link", false, nullptr},
      {"hard link", false, "write"},     {"hard link", false, "commit"},
  };
  std::string folder = prefix.Directory() + "/elsewhere";
  test::MakeHostFolder(folder);
  std::string elsewhere = folder + "/system.reg";
  for (const Case& c : cases) {
    std::string what = std::string(c.what) + ", failing at " + (c.failing ? c.failing : "none");
    unlink(SystemReg().c_str());
    unlink(elsewhere.c_str());
    WriteHostFile(elsewhere, original, 0640);
    ASSERT_EQ(c.symbolic ? symlink(elsewhere.c_str(), SystemReg().c_str())
                         : link(elsewhere.c_str(), SystemReg().c_str()), 0);
    static const char* failing;
    failing = c.failing;
    SetHiveWriteFault([](const char* at) { return failing != nullptr && std::string(at) == failing; });
    EXPECT_EQ(Set("Software\\Sample\\Game", "Version", REG_SZ, "1.10"), c.failing == nullptr) << what;
    SetHiveWriteFault(nullptr);

    struct stat named {};
    ASSERT_EQ(lstat(SystemReg().c_str(), &named), 0);
    EXPECT_EQ(S_ISLNK(named.st_mode), c.symbolic) << what;
    std::string seen = ReadHostFile(SystemReg());
    std::string other = ReadHostFile(elsewhere);
    if (c.failing != nullptr) {
      EXPECT_EQ(seen, original) << what;
      EXPECT_EQ(other, original) << what;
    } else {
      EXPECT_NE(seen.find("\"Version\"=\"1.10\"\n"), std::string::npos) << what;
      EXPECT_EQ(Diff(original, seen).added.size(), 5u) << what;
      // The hard link's other name is another file now, with the old text.
      EXPECT_EQ(other, c.symbolic ? seen : original) << what;
      EXPECT_EQ(test::HostMode(c.symbolic ? elsewhere : SystemReg()), 0640u) << what;
    }
    EXPECT_EQ(test::CountEntriesStartingWith(prefix.Directory(), ".pache-"), 0) << what;
    EXPECT_EQ(test::CountEntriesStartingWith(folder, ".pache-"), 0) << what;
  }
}

TEST_F(HiveRewriteTest, AReplacedHiveKeepsItsMode) {
  ASSERT_EQ(chmod(SystemReg().c_str(), 0640), 0);
  ASSERT_TRUE(Set("Software\\Sample\\Game", "Version", REG_SZ, "1.10"));
  EXPECT_EQ(test::HostMode(SystemReg()), 0640u);
  EXPECT_EQ(test::CountEntriesStartingWith(prefix.Directory(), ".pache-"), 0);
}

TEST_F(HiveRewriteTest, AFailedWriteLeavesTheHiveAsItWas) {
  for (const char* step : {"write", "commit"}) {
    static const char* failing;
    failing = step;
    SetHiveWriteFault([](const char* at) { return std::string(at) == failing; });
    EXPECT_FALSE(Set("Software\\Sample\\Game", "Version", REG_SZ, "1.10")) << step;
    EXPECT_EQ(ReadHostFile(SystemReg()), original) << step;
    EXPECT_EQ(test::CountEntriesStartingWith(prefix.Directory(), ".pache-"), 0) << step;
  }
}

TEST_F(HiveRewriteTest, AChangeMadeMeanwhileIsKept) {
  LinuxRegistry registry(prefix.Directory());
  RegKey key = 0;
  ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Game", KEY_ALL_ACCESS, &key));
  std::string changed = original + "\n[Software\\\\Other] 1714564800\n\"Mine\"=\"kept\"\n";
  WriteHostFile(SystemReg(), changed);
  ASSERT_TRUE(registry.SetValue(key, "Version", REG_SZ, reinterpret_cast<const std::uint8_t*>("1.10"), 4));
  std::string after = ReadHostFile(SystemReg());
  EXPECT_NE(after.find("\"Mine\"=\"kept\""), std::string::npos);
  EXPECT_NE(after.find("\"Version\"=\"1.10\""), std::string::npos);
}

// ------------------------------------------------------ wineserver ----

// The upstream server folder of this test's own prefix (its inode is
// unique), made for the test and removed after it.
class ServerFolder {
 public:
  explicit ServerFolder(const std::string& prefixDirectory)
      : parent_("/tmp/.wine-" + std::to_string(getuid())),
        directory_(parent_ + "/" + test::ServerFolderName(prefixDirectory)) {
    madeParent_ = mkdir(parent_.c_str(), 0700) == 0;
    EXPECT_EQ(mkdir(directory_.c_str(), 0700), 0);
  }
  ~ServerFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    if (madeParent_) rmdir(parent_.c_str());
  }
  const std::string& Directory() const { return directory_; }

 private:
  std::string parent_, directory_;
  bool madeParent_ = false;
};

struct Notice {
  std::string hive, folder;
  bool written;
};

TEST_F(HiveRewriteTest, NothingIsWrittenWhileAServerRuns) {
  ServerFolder folder(prefix.Directory());
  std::vector<Notice> notices;
  {
    test::ServerLockHolder server(folder.Directory());
    EXPECT_TRUE(WineServerRunning(prefix.Directory()));
    LinuxRegistry registry(prefix.Directory(), [&](const std::string& hive, const std::string& at,
                                                  bool written) { notices.push_back({hive, at, written}); });
    RegKey key = 0;
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Game", KEY_ALL_ACCESS, &key));
    EXPECT_FALSE(registry.SetValue(key, "Version", REG_SZ, reinterpret_cast<const std::uint8_t*>("1.10"), 4));
    EXPECT_FALSE(registry.CreateKey(key, "Sub", KEY_ALL_ACCESS, &key));
    EXPECT_EQ(ReadHostFile(SystemReg()), original);
  }
  ASSERT_EQ(notices.size(), 2u);
  for (const Notice& notice : notices) {
    EXPECT_EQ(notice.hive, SystemReg());
    EXPECT_EQ(notice.folder, folder.Directory());
    EXPECT_FALSE(notice.written);
  }
  EXPECT_FALSE(WineServerRunning(prefix.Directory()));
  EXPECT_TRUE(Set("Software\\Sample\\Game", "Version", REG_SZ, "1.10"));
}

// A server that starts while the hive is being replaced: the file is in
// place, and the registry says so, since the server may have loaded the old
// one and will save what it holds.
std::string serverToStart;
std::unique_ptr<test::ServerLockHolder> startedServer;

TEST_F(HiveRewriteTest, AServerThatStartsDuringTheWriteIsReported) {
  ServerFolder folder(prefix.Directory());
  serverToStart = folder.Directory();
  SetHiveWriteFault([](const char* step) {
    if (std::string(step) == "commit" && !startedServer)
      startedServer = std::make_unique<test::ServerLockHolder>(serverToStart);
    return false;
  });
  std::vector<Notice> notices;
  {
    LinuxRegistry registry(prefix.Directory(), [&](const std::string& hive, const std::string& at,
                                                  bool written) { notices.push_back({hive, at, written}); });
    RegKey key = 0;
    ASSERT_TRUE(registry.OpenKey(HKEY_LOCAL_MACHINE, "Software\\Sample\\Game", KEY_ALL_ACCESS, &key));
    EXPECT_TRUE(registry.SetValue(key, "Version", REG_SZ, reinterpret_cast<const std::uint8_t*>("1.10"), 4));
  }
  startedServer.reset();
  EXPECT_NE(ReadHostFile(SystemReg()).find("\"Version\"=\"1.10\""), std::string::npos);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].hive, SystemReg());
  EXPECT_EQ(notices[0].folder, folder.Directory());
  EXPECT_TRUE(notices[0].written);
}

}  // namespace
}  // namespace pache::linux
