/*
 * Tests UpdateInstallLog. It loads the scrambled hidden log an\CP_Data.suk under
 * session.installDir and keeps the entries before the first <END> marker. Without a marker it
 * keeps the text before the zero fill. It then appends the block already held in
 * session.logAdditions and writes the result back, scrambled and hidden. GiveBlock stands in for
 * the step that prepares that block, and takes its memory from the fake system so that releases
 * are counted. The second test injects one fault per case and checks that the old log file is left
 * byte for byte and whether the block was still released.
 */
#include "apply/install_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/unit/patch_machine.h"

namespace pache {
namespace {

using machine::kLogPath;
using machine::Scrambled;

// The block of a run whose <COPY> section had two lines, one of them a
// successful copy of Z.
const std::string kBlockText = "C:\\Game\\Z\n\n<END>\n\n";
// kBlockText is 18 bytes, so 494 zero bytes pad it to 512, which is two lines of 256 bytes and
// matches copyLineCount in GiveBlock.
const std::string kBlock = kBlockText + std::string(512 - kBlockText.size(), '\0');

void GiveBlock(FakePlatform& fake, PatchSession& session) {
  session.copyLineCount = 2;
  // Allocated through the fake system, so the liveBlocks and badReleases checks can see
  // UpdateInstallLog release it.
  session.logAdditions.bytes = static_cast<std::uint8_t*>(fake.system.Allocate(kBlock.size()));
  session.logAdditions.length = static_cast<std::int32_t>(kBlock.size());
  std::memcpy(session.logAdditions.bytes, kBlock.data(), kBlock.size());
}

TEST(UpdateInstallLog, KeepsTheEntriesBeforeTheFirstEndAndAppendsTheBlock) {
  struct Case {
    const char* name;
    std::string oldLog;  // decoded
    std::string kept;
  } cases[] = {
      {"two entries", "X\n\nY\n\n<END>\n\n" + std::string(30, '\0'), "X\n\nY\n\n"},
      {"entries of many words, near misses of the marker",
       "C:\\Game\\<EN\n\nC:\\Game\\data\\<END\n\n<END>\n\n", "C:\\Game\\<EN\n\nC:\\Game\\data\\<END\n\n"},
      {"empty list", "<END>\n\n" + std::string(30, '\0'), ""},
      {"two end markers", "X\n\n<END>\n\nY\n\n<END>\n\n", "X\n\n"},
      {"no end marker", "X\n\nY\n\n" + std::string(3, '\0'), "X\n\nY\n\n"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    PatchSession session(fake.platform());
    // The log path is installDir with an\CP_Data.suk appended, so the directory must already end
    // with its backslash.
    std::strcpy(session.installDir, "C:\\Game\\");
    fake.files.AddFile(kLogPath, Scrambled(c.oldLog), FILE_ATTRIBUTE_HIDDEN);
    GiveBlock(fake, session);

    UpdateInstallLog(session);

    EXPECT_EQ(fake.files.Content(kLogPath), Scrambled(c.kept + kBlock));
    EXPECT_EQ(fake.files.Attributes(kLogPath), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_STREQ(session.fileName, kLogPath);
    EXPECT_EQ(session.logAdditions.bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(session.definitionText.bytes),
                          static_cast<std::size_t>(session.definitionText.length)),
              c.oldLog)
        << "the loaded text is no longer the decoded log";
    // The decoded old log stays loaded as definitionText; an empty file leaves nothing allocated,
    // so the count is 0.
    EXPECT_EQ(fake.system.liveBlocks(), c.oldLog.empty() ? 0 : 1) << "only the loaded log";
    EXPECT_EQ(fake.system.badReleases(), 0);
  }
}

TEST(UpdateInstallLog, LeavesTheOldLogWhenItCannotBeRewritten) {
  const std::string oldLog = Scrambled("X\n\n<END>\n\n");
  // With the 14 bytes of an\CP_Data.suk the path reaches 260 characters, and a log is placed there
  // so that only the length can stop the rewrite.
  const std::string longDir = "C:\\" + std::string(242, 'g') + "\\";  // 246 bytes
  struct Case {
    const char* name;
    std::string installDir;
    std::function<void(FakePlatform&)> fault;
    bool blockReleased;
  } cases[] = {
      {"no log", "C:\\Game\\", [](FakePlatform& f) { f.files.Remove(kLogPath); }, false},
      {"path longer than a file name", longDir,
       [&](FakePlatform& f) { f.files.AddFile(longDir + "an\\CP_Data.suk", oldLog); }, false},
      {"create fails", "C:\\Game\\",
       [](FakePlatform& f) { f.faults.files.FailAll(FileCall::CreateAlways); }, true},
      {"write fails", "C:\\Game\\",
       [](FakePlatform& f) { f.faults.files.FailAll(FileCall::Write); }, true},
      {"no memory to load the log", "C:\\Game\\",
       [](FakePlatform& f) { f.faults.system.FailFromNth(SystemCall::Allocate, 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    PatchSession session(fake.platform());
    std::strcpy(session.installDir, c.installDir.c_str());
    fake.files.AddFile(kLogPath, oldLog, FILE_ATTRIBUTE_HIDDEN);
    GiveBlock(fake, session);
    c.fault(fake);
    // "(none)" stands for an absent file, so a log created by the update would also show as a
    // change.
    std::string before = fake.files.Content(c.installDir + "an\\CP_Data.suk").value_or("(none)");

    UpdateInstallLog(session);

    EXPECT_EQ(fake.files.Content(c.installDir + "an\\CP_Data.suk").value_or("(none)"), before);
    EXPECT_EQ(session.logAdditions.bytes == nullptr, c.blockReleased);
    EXPECT_EQ(fake.system.badReleases(), 0);
  }
}

}  // namespace
}  // namespace pache
