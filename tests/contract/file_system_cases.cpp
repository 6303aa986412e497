/*
 * Defines the file contract that every FileSystem must pass. Put and ReadAll seed and read files
 * only through the interface, and each case in kFileCases receives a Backend whose C:\Game starts
 * empty. The cases fix the rules the patch core relies on: opens that exclude other users,
 * case-insensitive and dot-normalised names, and CreateAlways that commits only at a successful
 * Close. They also cover refusing to overwrite protected files, copies that carry content, time
 * and attributes, final paths in their stored spelling, and directories made one level at a time.
 * Results are read back through Backend's Content, Attributes and Time wherever the call under
 * test could otherwise check itself.
 */
#include "tests/contract/file_system_cases.h"

#include <gtest/gtest.h>

#include <iterator>

#include "tests/fake/faulty_platform.h"

namespace pache::contract {

void Put(Backend& b, const std::string& dos, const std::string& content, std::uint32_t attributes) {
  FileSystem& files = b.files();
  // The file is created plain and its attributes are set afterwards. Put over an existing
  // read-only or hidden file is refused by CreateAlways, which is why SetAttributesBackToNormal
  // clears the bits before writing again.
  FileHandle file = files.CreateAlways(dos.c_str(), kNormal);
  ASSERT_NE(file, kNoFile) << dos;
  ASSERT_TRUE(files.Write(file, content.data(), static_cast<std::uint32_t>(content.size())));
  ASSERT_TRUE(files.Close(file)) << dos;
  if (attributes != kNormal) {
    ASSERT_TRUE(files.SetAttributes(dos.c_str(), attributes)) << dos;
  }
}

std::optional<std::string> ReadAll(FileSystem& files, const char* dos) {
  FileHandle file = files.OpenForReading(dos);
  if (file == kNoFile) return std::nullopt;
  // The buffer is sized from GetSize and cut to the bytes actually read. The handle is closed
  // before returning, so later opens are not refused. nullopt means only that the open failed.
  std::string content(files.GetSize(file), '\0');
  std::uint32_t got = files.ReadFromStart(file, content.data(), static_cast<std::uint32_t>(content.size()));
  files.Close(file);
  content.resize(got);
  return content;
}

const ContractCase kFileCases[] = {
    {"WrittenFileReadsBack",
     [](Backend& b) {
       Put(b, "C:\\Game\\a.dat", "hello");
       EXPECT_EQ(ReadAll(b.files(), "C:\\Game\\a.dat"), "hello");
       // A zero-byte file must read back as an empty string, not as nullopt.
       Put(b, "C:\\Game\\empty", "");
       EXPECT_EQ(ReadAll(b.files(), "C:\\Game\\empty"), "");
     }},
    {"OnlyExistingFilesOpen",
     [](Backend& b) {
       Put(b, "C:\\Game\\a.dat", "x");
       FileSystem& f = b.files();
       // A missing file, a missing folder, a folder, a wildcard name and closing kNoFile all fail.
       EXPECT_EQ(f.OpenForReading("C:\\Game\\missing.dat"), kNoFile);
       EXPECT_EQ(f.OpenForReading("C:\\Nowhere\\a.dat"), kNoFile);
       EXPECT_EQ(f.OpenForReading("C:\\Game"), kNoFile);
       EXPECT_EQ(f.OpenForReading("C:\\Game\\a?.dat"), kNoFile);
       EXPECT_FALSE(f.Close(kNoFile));
     }},
    {"NoSharingWhileOpen",
     [](Backend& b) {
       Put(b, "C:\\Game\\PACH.suk", "data");
       FileSystem& f = b.files();
       FileHandle held = f.OpenForReading("C:\\Game\\PACH.suk");
       ASSERT_NE(held, kNoFile);
       // While one handle is open, a second open, a CreateAlways and a copy from the file are all
       // refused.
       EXPECT_EQ(f.OpenForReading("C:\\Game\\PACH.suk"), kNoFile);
       EXPECT_EQ(f.CreateAlways("C:\\Game\\PACH.suk", kNormal), kNoFile);
       EXPECT_FALSE(f.CopyFile("C:\\Game\\PACH.suk", "C:\\Game\\copy", false));
       EXPECT_TRUE(f.Close(held));
       EXPECT_EQ(ReadAll(f, "C:\\Game\\PACH.suk"), "data");
     }},
    {"NamesIgnoreCaseAndDotComponents",
     [](Backend& b) {
       Put(b, "C:\\Game\\Data.Dat", "one");
       // The folder x does not exist, so ".." is resolved in the name and not on disk; ".." above
       // the root stays at the root.
       EXPECT_EQ(ReadAll(b.files(), "c:\\GAME\\x\\..\\.\\data.dat"), "one");
       EXPECT_EQ(ReadAll(b.files(), "C:/Game/DATA.DAT"), "one");
       EXPECT_EQ(ReadAll(b.files(), "C:\\..\\Game\\Data.Dat"), "one");
       // A folder loses one trailing dot, the last name all its dots and
       // blanks: one rule on both sides.
       EXPECT_EQ(ReadAll(b.files(), "C:\\Game.\\Data.Dat. . "), "one");
       // A folder loses only one dot, so "Game.." stays unknown, and a folder keeps its trailing
       // blank.
       EXPECT_EQ(b.files().OpenForReading("C:\\Game..\\Data.Dat"), kNoFile);
       EXPECT_EQ(b.files().OpenForReading("C:\\Game \\Data.Dat"), kNoFile);
       // Writing under another spelling replaces the same file.
       Put(b, "C:\\game\\DATA.DAT", "two");
       EXPECT_EQ(b.Content("C:\\Game\\Data.Dat"), "two");
     }},
    {"CreateAlwaysCommitsAtClose",
     [](Backend& b) {
       Put(b, "C:\\Game\\log", "old");
       FileSystem& f = b.files();
       // Replacing a plain file while asking for HIDDEN is allowed.
       FileHandle file = f.CreateAlways("C:\\Game\\log", kH);
       ASSERT_NE(file, kNoFile);
       ASSERT_TRUE(f.Write(file, "new ", 4));
       ASSERT_TRUE(f.Write(file, "content", 7));
       // Until Close, readers still see the old content; the two writes are appended in order.
       EXPECT_EQ(b.Content("C:\\Game\\log"), "old");
       EXPECT_TRUE(f.Close(file));
       EXPECT_EQ(b.Content("C:\\Game\\log"), "new content");
       EXPECT_EQ(b.Attributes("C:\\Game\\log"), kH);
       // A missing parent folder and an existing folder name are both refused.
       EXPECT_EQ(f.CreateAlways("C:\\Game\\Missing\\log", kNormal), kNoFile);
       EXPECT_EQ(f.CreateAlways("C:\\Game", kNormal), kNoFile);
     }},
    {"ARefusedWriteKeepsTheOldFile",
     [](Backend& b) {
       // A write from no bytes is refused, and spoils the file as any
       // failed write does.
       Put(b, "C:\\Game\\log", "old");
       FileSystem& f = b.files();
       FileHandle file = f.CreateAlways("C:\\Game\\log", kNormal);
       ASSERT_NE(file, kNoFile);
       EXPECT_TRUE(f.Write(file, "new", 3));
       EXPECT_FALSE(f.Write(file, nullptr, 1));
       // Close reports the spoilt file as a failure and commits nothing.
       EXPECT_FALSE(f.Close(file));
       EXPECT_EQ(b.Content("C:\\Game\\log"), "old");
     }},
    {"AFailedWriteOrCloseOfTheFaultWrapperKeepsTheOldFile",
     [](Backend& b) {
       // The wrapper fails writes and closes through a refused write, so
       // that the backend itself never commits the file.
       Put(b, "C:\\Game\\log", "old");
       struct Row {
         // after is the content that must remain; nullopt means the file must not exist.
         FileCall fails;
         int nth;
         const char* path;
         std::optional<std::string> after;
       } rows[] = {
           {FileCall::Write, 1, "C:\\Game\\log", "old"},
           {FileCall::Write, 2, "C:\\Game\\log", "old"},
           {FileCall::Close, 1, "C:\\Game\\log", "old"},
           {FileCall::Write, 2, "C:\\Game\\new", std::nullopt},
           {FileCall::Close, 1, "C:\\Game\\new", std::nullopt},
       };
       for (const Row& row : rows) {
         SCOPED_TRACE(testing::Message() << row.path << ", call kind " << static_cast<int>(row.fails)
                                         << ", nth " << row.nth);
         FaultyFileSystem faulty(b.files());
         faulty.faults().FailNth(row.fails, row.nth);
         // CreateAlways itself is never failed, so every row gets a handle.
         FileHandle file = faulty.CreateAlways(row.path, kNormal);
         ASSERT_NE(file, kNoFile);
         faulty.Write(file, "new ", 4);
         faulty.Write(file, "content", 7);
         // Close must report failure in every row, even in rows where only a write failed.
         EXPECT_FALSE(faulty.Close(file));
         EXPECT_EQ(b.Content(row.path), row.after);
         // No handle stays open: the file opens again.
         if (row.after) {
           EXPECT_EQ(ReadAll(b.files(), row.path), row.after);
         }
       }
     }},
    {"CreateAlwaysUpToTheLongestLogPath",
     [](Backend& b) {
       // An install directory of 245 bytes: its log's path is 259 bytes,
       // the most that the log's 260-byte text holds. (Windows' own
       // GetTempFileNameA refuses the log's folder; Wine's takes it.)
       std::string folder = std::string("C:\\Game\\").append(236, 'd');
       // The 8 bytes of "C:\Game\" plus 236 d's make 244, and "\an\CP_Data.suk" adds 15, giving
       // 259.
       std::string log = folder + "\\an\\CP_Data.suk";
       ASSERT_EQ(log.size(), 259u);
       FileSystem& f = b.files();
       ASSERT_TRUE(f.CreateDirectory(folder.c_str()));
       ASSERT_TRUE(f.CreateDirectory((folder + "\\an").c_str()));
       Put(b, log, "old", kH);
       // Hidden over hidden is allowed, and the bit must survive the replacement.
       FileHandle file = f.CreateAlways(log.c_str(), kH);
       ASSERT_NE(file, kNoFile);
       ASSERT_TRUE(f.Write(file, "new", 3));
       EXPECT_TRUE(f.Close(file));
       EXPECT_EQ(b.Content(log), "new");
       EXPECT_EQ(b.Attributes(log), kH);
     }},
    {"CreateAlwaysRefusesProtectedFiles",
     [](Backend& b) {
       struct Row {
         std::uint32_t existing, requested;
         bool allowed;
       };
       // Read-only is always refused; a HIDDEN or SYSTEM bit already set must be requested again;
       // a request may add bits to a plain file.
       const Row rows[] = {
           {kRO, kNormal, false}, {kRO, kRO, false},   {kH, kNormal, false},
           {kH, kH, true},        {kS, kH, false},     {kH | kS, kH | kS, true},
           {kRO | kH, kH, false}, {kNormal, kH, true},
       };
       int i = 0;
       for (const Row& row : rows) {
         std::string dos = "C:\\Game\\f";
         // A separate file per row (f0 to f7), so the rows do not affect each other.
         dos += std::to_string(i++);  // not "literal" + string, which GCC 12 at -O3 wrongly warns of
         Put(b, dos, "old", row.existing);
         FileHandle file = b.files().CreateAlways(dos.c_str(), row.requested);
         EXPECT_EQ(file != kNoFile, row.allowed) << dos;
         if (file != kNoFile) {
           b.files().Write(file, "new", 3);
           EXPECT_TRUE(b.files().Close(file));
         }
         // A refused row must leave the old content in place.
         EXPECT_EQ(b.Content(dos), row.allowed ? "new" : "old") << dos;
       }
     }},
    {"CopyRefusesAndLeavesTheTarget",
     [](Backend& b) {
       Put(b, "C:\\Game\\src", "source");
       FileSystem& f = b.files();
       for (std::uint32_t attributes : {kRO, kH, kRO | kH}) {
         std::string dos = "C:\\Game\\t";
         dos += std::to_string(attributes);
         Put(b, dos, "target", attributes);
         // A read-only or hidden target refuses a copy over it, and keeps its content and
         // attributes.
         EXPECT_FALSE(f.CopyFile("C:\\Game\\src", dos.c_str(), false)) << dos;
         EXPECT_EQ(b.Content(dos), "target") << dos;
         EXPECT_EQ(b.Attributes(dos), attributes) << dos;
       }
       Put(b, "C:\\Game\\plain", "target");
       // With the third argument true, an existing target is refused.
       EXPECT_FALSE(f.CopyFile("C:\\Game\\src", "C:\\Game\\plain", true));
       EXPECT_EQ(b.Content("C:\\Game\\plain"), "target");
       EXPECT_FALSE(f.CopyFile("C:\\Game\\missing", "C:\\Game\\new", false));
       EXPECT_FALSE(f.CopyFile("C:\\Game\\src", "C:\\Game\\Missing\\new", false));
       // The failed copies must not leave a new file behind.
       EXPECT_EQ(b.Attributes("C:\\Game\\new"), std::nullopt);
     }},
    {"CopyCarriesContentTimeAndAttributes",
     [](Backend& b) {
       Put(b, "C:\\Game\\src", "source", kRO | kH);
       Put(b, "C:\\Game\\plain", "target");
       FileSystem& f = b.files();
       // The source is named in a different case; one copy goes to a new file, the other over a
       // plain file.
       ASSERT_TRUE(f.CopyFile("C:\\Game\\SRC", "C:\\Game\\new", true));
       ASSERT_TRUE(f.CopyFile("C:\\Game\\src", "C:\\Game\\plain", false));
       for (const char* target : {"C:\\Game\\new", "C:\\Game\\plain"}) {
         EXPECT_EQ(b.Content(target), "source") << target;
         EXPECT_EQ(b.Attributes(target), kRO | kH) << target;
         EXPECT_EQ(b.Time(target), b.Time("C:\\Game\\src")) << target;
       }
       // A copy of a plain file is plain, and its content is its own.
       Put(b, "C:\\Game\\p", "p");
       ASSERT_TRUE(f.CopyFile("C:\\Game\\p", "C:\\Game\\q", false));
       EXPECT_EQ(b.Attributes("C:\\Game\\q"), 0u);
       Put(b, "C:\\Game\\p", "changed");
       // The copy is a separate file: rewriting the source leaves it as it was.
       EXPECT_EQ(b.Content("C:\\Game\\q"), "p");
     }},
    {"SetAttributesBackToNormal",
     [](Backend& b) {
       Put(b, "C:\\Game\\a", "x", kRO | kH | kS);
       EXPECT_EQ(b.Attributes("C:\\Game\\a"), kRO | kH | kS);
       EXPECT_TRUE(b.files().SetAttributes("C:\\Game\\a", kNormal));
       EXPECT_EQ(b.Attributes("C:\\Game\\a"), 0u);
       // This succeeds only because the read-only and hidden bits were cleared.
       Put(b, "C:\\Game\\a", "y");  // writable again
       EXPECT_FALSE(b.files().SetAttributes("C:\\Game\\missing", kNormal));
     }},
    {"FinalPathIsTheFullPathAsStored",
     [](Backend& b) {
       Put(b, "C:\\Game\\Data.Dat", "x");
       FileSystem& f = b.files();
       ASSERT_TRUE(f.CreateDirectory("C:\\Game\\Sub"));
       struct Row {
         const char* path;
         // The expected path uses the stored case, backslashes, no dot components and no trailing
         // separator.
         std::string final;  // empty: none
       } rows[] = {
           {"c:\\GAME\\x\\..\\data.dat", "C:\\Game\\Data.Dat"},
           {"C:/Game/Sub/", "C:\\Game\\Sub"},
           {"C:\\Game", "C:\\Game"},
           {"C:\\Game\\missing", ""},
           {"C:\\Nowhere\\x", ""},
       };
       for (const Row& row : rows) {
         char buffer[512] = {};
         // The result is the length written, without the terminator, and 0 for a missing path.
         EXPECT_EQ(f.GetFinalPath(row.path, buffer, sizeof buffer), row.final.size()) << row.path;
         EXPECT_EQ(buffer, row.final) << row.path;
       }
       // Too small: nothing written, and a size that tells so.
       char small[8] = "before";
       // "before" takes 7 of the 8 bytes; the result must be at least 8, and the buffer must stay
       // untouched.
       EXPECT_GE(f.GetFinalPath("C:\\Game\\Data.Dat", small, sizeof small), sizeof small);
       EXPECT_STREQ(small, "before");
     }},
    {"CreateDirectoryMakesOneLevel",
     [](Backend& b) {
       FileSystem& f = b.files();
       EXPECT_TRUE(f.CreateDirectory("C:\\Game\\New"));
       // An existing folder is refused, including under another case or with a trailing backslash.
       EXPECT_FALSE(f.CreateDirectory("C:\\Game\\New"));
       EXPECT_FALSE(f.CreateDirectory("C:\\game\\NEW\\"));
       // Two missing levels at once and the drive root are both refused.
       EXPECT_FALSE(f.CreateDirectory("C:\\Game\\a\\b"));
       EXPECT_FALSE(f.CreateDirectory("C:\\"));
       EXPECT_TRUE(f.CreateDirectory("C:\\game\\New\\Sub"));
       EXPECT_EQ(b.Attributes("C:\\Game\\new\\sub"), kDir);
       Put(b, "C:\\Game\\New\\Sub\\x", "x");
       // A name already taken by a file cannot become a folder.
       EXPECT_FALSE(f.CreateDirectory("C:\\Game\\New\\Sub\\x"));
     }},
};

// Taken from the table, so adding a case updates the count.
const std::size_t kFileCaseCount = std::size(kFileCases);

}  // namespace pache::contract
