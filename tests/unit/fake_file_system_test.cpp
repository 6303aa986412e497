// The fake file system where it must match Windows closely: the core's
// tests rely on these refusals and on commit-on-close.
#include "tests/fake/fake_file_system.h"

#include <gtest/gtest.h>

#include <string>

namespace pache {
namespace {

constexpr std::uint32_t R = FILE_ATTRIBUTE_READONLY;
constexpr std::uint32_t H = FILE_ATTRIBUTE_HIDDEN;
constexpr std::uint32_t S = FILE_ATTRIBUTE_SYSTEM;

// Returns true only if the file was created, fully written and closed. Close is evaluated before
// `written`, so the handle is released even after a failed write; with the operands swapped, a
// failed write would skip the Close and leave the handle open.
bool WriteWhole(FakeFileSystem& files, const char* path, std::uint32_t attributes,
                const std::string& content) {
  FileHandle file = files.CreateAlways(path, attributes);
  if (file == kNoFile) return false;
  bool written = files.Write(file, content.data(), static_cast<std::uint32_t>(content.size()));
  return files.Close(file) && written;
}

// The checks at the end hold only if the fake resolves case, separators, relative and
// root-relative forms, and dot components as one rule.
TEST(FakeFileSystemTest, PathsCompareWithoutCaseAndNormalise) {
  FakeFileSystem files;
  ASSERT_TRUE(files.AddFile("C:\\Game\\Data\\a.dat", "A"));
  ASSERT_TRUE(files.SetCurrentDirectory("C:\\Game"));
  // "\x83\x5C" is a double-byte character whose second byte is a backslash.
  ASSERT_TRUE(files.AddFile("C:\\Game\\\x83\x5C.txt", "SO"));

  // Each spelling must reach the same entry. The forms are: case only; forward and doubled slashes
  // with a "."; relative to the current directory; rooted on the current drive; a ".." at the root
  // that stays there; and a trailing dot and blank that are trimmed.
  for (const char* path : {"c:\\GAME\\data\\A.DAT", "C:/Game//Data/./a.dat", "Data\\a.dat",
                           "\\Game\\Data\\a.dat", "C:\\..\\Game\\x\\..\\Data\\a.dat",
                           "C:\\Game\\Data.\\a.dat "}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(files.Content(path), "A");
  }
  EXPECT_EQ(files.Content("C:\\Game\\\x83\x5C.txt"), "SO");
  // A path ending at the lead byte 0x83 names nothing, because 0x83 0x5C is one character and its
  // 0x5C cannot end a component.
  EXPECT_FALSE(files.Exists("C:\\Game\\\x83")) << "a trail byte is never a separator";
  EXPECT_FALSE(files.Exists("C:\\Game\\\x83\x7C.txt")) << "trail bytes are not case-folded";
  EXPECT_FALSE(files.Exists("C:\\Game\\a?.dat"));

  char buffer[16];
  // The return is 7, the length of "C:\Game" without its terminating zero. A 16-byte buffer holds
  // all eight bytes.
  EXPECT_EQ(files.GetCurrentDirectory(buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\Game");
  // Seven bytes are one too few for the text plus its zero, so the fake returns 0 here.
  EXPECT_EQ(files.GetCurrentDirectory(buffer, 7), 0u) << "no room for the zero";
}

// Here "hop" reaches the file through two links, and loop1 and loop2 point at each other.
TEST(FakeFileSystemTest, LinksAreFollowedWhereverTheyStand) {
  FakeFileSystem files;
  files.AddFile("C:\\real\\a.dat", "A");
  ASSERT_TRUE(files.AddLink("C:\\patch\\file", "C:\\real\\a.dat"));
  ASSERT_TRUE(files.AddLink("C:\\patch\\folder", "C:\\real"));
  ASSERT_TRUE(files.AddLink("C:\\patch\\hop", "C:\\patch\\folder"));
  ASSERT_TRUE(files.AddLink("C:\\patch\\loop1", "C:\\patch\\loop2"));
  ASSERT_TRUE(files.AddLink("C:\\patch\\loop2", "C:\\patch\\loop1"));
  for (const char* path : {"C:\\patch\\file", "C:\\patch\\folder\\a.dat",
                           "c:\\PATCH\\hop\\A.DAT"}) {
    char final[64] = {};
    // 13 is the length of "C:\real\a.dat", so every link spelling must resolve to the target's own
    // path.
    EXPECT_EQ(files.GetFinalPath(path, final, sizeof final), 13u) << path;
    EXPECT_STREQ(final, "C:\\real\\a.dat") << path;
    FileHandle file = files.OpenForReading(path);
    EXPECT_NE(file, kNoFile) << path;
    files.Close(file);
    EXPECT_TRUE(files.CopyFile(path, "C:\\copy.dat", false)) << path;
    EXPECT_EQ(files.Content("C:\\copy.dat"), "A");
  }
  char final[64] = {};
  // The cycle resolves to nothing, and so does a missing name under a followed folder link.
  EXPECT_EQ(files.GetFinalPath("C:\\patch\\loop1", final, sizeof final), 0u);
  EXPECT_EQ(files.GetFinalPath("C:\\patch\\folder\\missing", final, sizeof final), 0u);
}

// Even under a different case, an open handle keeps the same file from being opened, created or
// copied from or onto.
TEST(FakeFileSystemTest, OpenFilesAreNotShared) {
  FakeFileSystem files;
  files.AddFile("C:\\a.txt", "old");
  files.AddFile("C:\\b.txt", "b");
  FileHandle reader = files.OpenForReading("C:\\A.TXT");
  ASSERT_NE(reader, kNoFile);
  EXPECT_EQ(files.OpenForReading("C:\\a.txt"), kNoFile);
  EXPECT_EQ(files.CreateAlways("C:\\a.txt", FILE_ATTRIBUTE_NORMAL), kNoFile);
  EXPECT_FALSE(files.CopyFile("C:\\a.txt", "C:\\c.txt", false));
  EXPECT_FALSE(files.CopyFile("C:\\b.txt", "C:\\a.txt", false));
  EXPECT_TRUE(files.Close(reader));

  FileHandle writer = files.CreateAlways("C:\\a.txt", FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(writer, kNoFile);
  EXPECT_EQ(files.OpenForReading("C:\\a.txt"), kNoFile);
  EXPECT_TRUE(files.Close(writer));
  // A count of zero shows that each Close released its handle.
  EXPECT_EQ(files.OpenHandleCount(), 0);
}

TEST(FakeFileSystemTest, CreatedFileReplacesTheOldOneOnlyWhenClosedAfterGoodWrites) {
  FakeFileSystem files;
  files.AddFile("C:\\log.suk", "old", H);

  FileHandle file = files.CreateAlways("C:\\log.suk", FILE_ATTRIBUTE_HIDDEN);
  ASSERT_NE(file, kNoFile);
  EXPECT_TRUE(files.Write(file, "new", 3));
  EXPECT_EQ(files.Content("C:\\log.suk"), "old") << "nothing changes before the close";
  EXPECT_TRUE(files.Close(file));
  EXPECT_EQ(files.Content("C:\\log.suk"), "new");
  EXPECT_EQ(files.Attributes("C:\\log.suk"), H);

  file = files.CreateAlways("C:\\log.suk", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(files.Write(file, "x", 1));
  // A null source fails the write. That failure is kept until the close, which then reports false
  // and discards the pending content.
  EXPECT_FALSE(files.Write(file, nullptr, 1)) << "a write from no bytes";
  EXPECT_FALSE(files.Close(file));
  EXPECT_EQ(files.Content("C:\\log.suk"), "new") << "a failed write leaves the old file";

  FakeFileSystem fresh;
  file = fresh.CreateAlways("C:\\new.txt", FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(fresh.Exists("C:\\new.txt")) << "a new file appears at the close";
  EXPECT_TRUE(fresh.Close(file));
  EXPECT_TRUE(fresh.Exists("C:\\new.txt"));
}

// The table shows which existing attributes refuse a create. A read-only file is always refused. A
// hidden file needs hidden among the requested attributes, and a system file needs system; {S, H}
// lacks system and fails.
TEST(FakeFileSystemTest, CreateAlwaysRefusals) {
  struct Case {
    std::uint32_t existing;
    std::uint32_t requested;
    bool created;
  } cases[] = {
      {0, FILE_ATTRIBUTE_NORMAL, true},
      {R, FILE_ATTRIBUTE_NORMAL, false},
      {R | H, H, false},
      {H, FILE_ATTRIBUTE_NORMAL, false},
      {H, H, true},
      {S, H, false},
      {S | H, S | H, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "existing " << test.existing << " requested "
                                    << test.requested);
    FakeFileSystem files;
    files.AddFile("C:\\f", "old", test.existing);
    // A refused create makes WriteWhole return false before anything is written, so the content
    // stays "old".
    EXPECT_EQ(WriteWhole(files, "C:\\f", test.requested, "new"), test.created);
    EXPECT_EQ(files.Content("C:\\f"), test.created ? "new" : "old");
  }
  FakeFileSystem files;
  files.AddFolder("C:\\dir");
  // A missing parent folder and an existing folder at the path are refused as well.
  EXPECT_FALSE(WriteWhole(files, "C:\\missing\\f", FILE_ATTRIBUTE_NORMAL, "x"));
  EXPECT_FALSE(WriteWhole(files, "C:\\dir", FILE_ATTRIBUTE_NORMAL, "x"));
}

// With the source marked R | H, a successful copy must carry those attributes and the source's
// time to the target.
TEST(FakeFileSystemTest, CopyFollowsWindows) {
  struct Case {
    const char* name;
    std::uint32_t targetAttributes;  // kNoAttributes: no target
    bool failIfExists;
    bool copied;
  } cases[] = {
      {"new target", kNoAttributes, false, true},
      {"plain target replaced", 0, false, true},
      {"fail if exists", 0, true, false},
      {"read-only target", R, false, false},
      {"hidden target", H, false, false},
      {"system target", S, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeFileSystem files;
    files.AddFile("C:\\src\\a.dat", "patch", R | H);
    files.AddFolder("C:\\dst");
    // kNoAttributes marks a case with no target at all, so 0 can still mean a plain existing
    // target.
    if (test.targetAttributes != kNoAttributes) {
      files.AddFile("C:\\dst\\a.dat", "old", test.targetAttributes);
    }
    EXPECT_EQ(files.CopyFile("C:\\src\\a.dat", "C:\\dst\\a.dat", test.failIfExists), test.copied);
    if (test.copied) {
      EXPECT_EQ(files.Content("C:\\dst\\a.dat"), "patch");
      EXPECT_EQ(files.Attributes("C:\\dst\\a.dat"), R | H) << "the source's attributes follow";
      EXPECT_EQ(files.Time("C:\\dst\\a.dat"), files.Time("C:\\src\\a.dat"));
    } else {
      EXPECT_EQ(files.Content("C:\\dst\\a.dat"), "old");
      // A target added with attributes 0 reads back as FILE_ATTRIBUTE_NORMAL, which is what the
      // fake stores for a file with none.
      EXPECT_EQ(files.Attributes("C:\\dst\\a.dat"),
                test.targetAttributes == 0 ? FILE_ATTRIBUTE_NORMAL : test.targetAttributes);
    }
  }
  FakeFileSystem files;
  files.AddFile("C:\\src\\a.dat", "x");
  EXPECT_FALSE(files.CopyFile("C:\\src", "C:\\b.dat", false)) << "a folder is no source";
  EXPECT_FALSE(files.CopyFile("C:\\src\\missing", "C:\\b.dat", false));
  EXPECT_FALSE(files.CopyFile("C:\\src\\a.dat", "C:\\nowhere\\b.dat", false));
  // A copy onto the same file, differing only in case, fails.
  EXPECT_FALSE(files.CopyFile("C:\\src\\a.dat", "C:\\SRC\\A.DAT", false));
  EXPECT_FALSE(files.CopyFile("C:\\src\\a.dat", "C:\\src", false)) << "a folder is no target";
  // Every attempt is recorded, failed ones included. The five calls above all failed, and the
  // third was the one aimed at C:\nowhere.
  ASSERT_EQ(files.copies().size(), 5u);
  EXPECT_EQ(files.copies()[2].target, "C:\\nowhere\\b.dat");
}

TEST(FakeFileSystemTest, CreateDirectoryMakesOneLevel) {
  FakeFileSystem files;
  EXPECT_TRUE(files.CreateDirectory("C:\\Game"));
  EXPECT_FALSE(files.CreateDirectory("C:\\game")) << "exists";
  // A missing parent is not created along the way, so each call adds at most one folder.
  EXPECT_FALSE(files.CreateDirectory("C:\\Game\\a\\b")) << "parent missing";
  EXPECT_FALSE(files.CreateDirectory("C:\\")) << "a root exists";
  EXPECT_FALSE(files.CreateDirectory("D:\\x")) << "no such drive";
  EXPECT_TRUE(files.IsFolder("C:\\GAME"));
  EXPECT_EQ(files.foldersMade(), std::vector<std::string>{"C:\\Game"});
  // The root appears without having been made, and the folder keeps the case of its first
  // creation.
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"C:\\", "C:\\Game"}));
}

TEST(FakeFileSystemTest, AFileHeldElsewhereOpensNowhere) {
  FakeFileSystem files;
  files.AddFile("C:\\a", "a");
  files.AddFile("C:\\b", "b");
  // The mark matches case-insensitively. It blocks reads and copies from that file only, and other
  // files still open.
  files.FailOpen("C:\\A");
  EXPECT_EQ(files.OpenForReading("C:\\a"), kNoFile);
  EXPECT_FALSE(files.CopyFile("C:\\a", "C:\\c", false));
  EXPECT_NE(files.OpenForReading("C:\\b"), kNoFile);
}

}  // namespace
}  // namespace pache
