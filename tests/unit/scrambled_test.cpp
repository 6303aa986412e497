/*
 * Tests the byte loaders. InvertBytes replaces each byte with its complement, in place or into a
 * separate target. LoadScrambledText reads a file into a block of exactly its length, inverts it,
 * and makes it the session's definition text. LoadPlainFile loads a file unchanged into a chosen
 * TextBuffer, and ReleaseText frees a buffer. After each test, the Loads fixture checks that every
 * block was released exactly once and every file handle closed, so a load that replaces or fails
 * must release what it no longer holds.
 */
#include "data/scrambled.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/text_cursor.h"
#include "tests/fake/fake_platform.h"

namespace pache {
namespace {

// Copies exactly length bytes, so embedded zeros and a missing terminator both show up in
// comparisons.
std::string Bytes(const TextBuffer& text) {
  return std::string(reinterpret_cast<const char*>(text.bytes), static_cast<std::size_t>(text.length));
}

// Inverting twice restores each byte, so this one helper both scrambles and unscrambles.
std::string Scrambled(std::string plain) {
  InvertBytes(reinterpret_cast<std::uint8_t*>(plain.data()), static_cast<std::int32_t>(plain.size()));
  return plain;
}

TEST(InvertBytes, StoresEachByteAsItsComplement) {
  // 0x00 and 0xFF are included because each maps to the other.
  std::uint8_t bytes[] = {'T', 'I', 'T', 'O', 'L', '=', 13, 10, 0x00, 0xFF};
  const std::uint8_t stored[] = {0xAB, 0xB6, 0xAB, 0xB0, 0xB3, 0xC2, 0xF2, 0xF5, 0xFF, 0x00};
  std::uint8_t target[sizeof bytes] = {};
  // The three-argument form writes into the target and leaves the source as it was.
  InvertBytes(bytes, sizeof bytes, target);
  EXPECT_EQ(0, std::memcmp(target, stored, sizeof stored));
  EXPECT_EQ(bytes[0], 'T') << "the source changed when a target was given";
  InvertBytes(target, sizeof target);
  EXPECT_EQ(0, std::memcmp(target, bytes, sizeof bytes));
}

TEST(InvertBytes, EveryLengthAndStartOfALongRange) {
  // Word-wide steps and the bytes before and after them, in place and into
  // a target that lies at another alignment.
  std::uint8_t source[100];
  // i * 37 + 11, cut to a byte, gives varied values, so a byte left unchanged would be noticed.
  for (int i = 0; i < 100; ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (int start = 0; start < 8; ++start) {
    for (int length = 0; length <= 80; ++length) {
      std::uint8_t inPlace[100];
      std::uint8_t target[100];
      std::memcpy(inPlace, source, sizeof inPlace);
      // The 0xAA fill marks target bytes past the written length, which must stay untouched.
      std::memset(target, 0xAA, sizeof target);
      InvertBytes(inPlace + start, length);
      // Writing to target + 1 puts the output at a different alignment from the source for most
      // starts.
      InvertBytes(source + start, length, target + 1);
      for (int i = 0; i < 100; ++i) {
        bool inside = i >= start && i < start + length;
        // For a byte, 255 - x is its complement.
        ASSERT_EQ(inPlace[i], inside ? 255 - source[i] : source[i]) << start << " " << length << " " << i;
        bool written = i >= 1 && i < 1 + length;
        ASSERT_EQ(target[i], written ? 255 - source[start + i - 1] : 0xAA)
            << start << " " << length << " " << i;
      }
    }
  }
}

class Loads : public ::testing::Test {
 protected:
  // Releases both texts before counting, so a test that leaves a buffer empty relies on
  // ReleaseText doing nothing on it.
  void TearDown() override {
    ReleaseText(session, session.definitionText);
    ReleaseText(session, session.versionFile);
    EXPECT_EQ(fake.system.liveBlocks(), 0);
    EXPECT_EQ(fake.system.badReleases(), 0);
    EXPECT_EQ(fake.files.OpenHandleCount(), 0);
  }

  FakePlatform fake;
  PatchSession session{fake.platform()};
};

// These are the eight stored bytes from the InvertBytes test.
TEST_F(Loads, AScrambledFileLoadsDecodedWithItsExactLength) {
  fake.files.AddFile("C:\\patch\\PACH.suk", "\xAB\xB6\xAB\xB0\xB3\xC2\xF2\xF5");
  ASSERT_TRUE(LoadScrambledText(session, "C:\\patch\\PACH.suk"));
  EXPECT_EQ(session.definitionText.length, 8);
  EXPECT_EQ(Bytes(session.definitionText), "TITOL=\r\n");
  // The block is exactly 8 bytes, with no room for a terminating zero, so readers must stop at the
  // buffer's length.
  EXPECT_EQ(fake.system.allocations().back(), 8u) << "no room for a ninth byte";
}

TEST_F(Loads, ASecondLoadReplacesAndReleasesTheFirst) {
  fake.files.AddFile("C:\\PACH.suk", Scrambled("TITOL=a\r\n"));
  fake.files.AddFile("C:\\an\\CP_Data.suk", Scrambled("C:\\Game\\x\n\n<END>\n\n"));
  ASSERT_TRUE(LoadScrambledText(session, "C:\\PACH.suk"));
  ASSERT_TRUE(LoadScrambledText(session, "C:\\an\\CP_Data.suk"));
  // Only one live block means the first text was released when the second replaced it.
  EXPECT_EQ(fake.system.liveBlocks(), 1);
  Text value;
  // Zero means "TITOL=" from the first file is no longer found.
  EXPECT_EQ(ReadKeyValue(session, "TITOL=", 6, value), 0) << "the old text is still searched";
  std::int32_t cursor = 0;
  EXPECT_TRUE(FindMarker(session, cursor, "<END>", 5, false));
}

// The loads fail for a file already open elsewhere, a missing file, a path with no file name, and
// a failed allocation. None of them may disturb the loaded text.
TEST_F(Loads, AFailedLoadLeavesTheTextAsItWas) {
  fake.files.AddFile("C:\\PACH.suk", Scrambled("TITOL=a\r\n"));
  fake.files.AddFile("C:\\busy.suk", Scrambled("x"));
  ASSERT_TRUE(LoadScrambledText(session, "C:\\PACH.suk"));

  FileHandle holder = fake.files.OpenForReading("C:\\busy.suk");
  EXPECT_FALSE(LoadScrambledText(session, "C:\\busy.suk")) << "opened although already open";
  fake.files.Close(holder);
  EXPECT_FALSE(LoadScrambledText(session, "C:\\missing.suk"));
  EXPECT_FALSE(LoadScrambledText(session, "C:\\"));
  // Fails the next allocation, so the open and read work but the load must still fail and close
  // the file.
  fake.faults.system.FailNth(SystemCall::Allocate, 1);
  EXPECT_FALSE(LoadScrambledText(session, "C:\\busy.suk")) << "loaded without memory";

  EXPECT_EQ(Bytes(session.definitionText), "TITOL=a\r\n");
}

// An empty file replaces the earlier text with a zero-length one. Searches then find nothing, and
// FindMarker leaves the cursor at 0.
TEST_F(Loads, AnEmptyFileIsAnEmptyText) {
  fake.files.AddFile("C:\\PACH.suk", Scrambled("TITOL=a\r\n"));
  fake.files.AddFile("C:\\empty.suk", "");
  ASSERT_TRUE(LoadScrambledText(session, "C:\\PACH.suk"));
  ASSERT_TRUE(LoadScrambledText(session, "C:\\empty.suk"));
  EXPECT_EQ(session.definitionText.length, 0);
  Text value;
  EXPECT_EQ(ReadKeyValue(session, "TITOL=", 6, value), 0);
  std::int32_t cursor = 0;
  EXPECT_FALSE(FindMarker(session, cursor, "<COPY>", 6, true));
  EXPECT_EQ(cursor, 0);
  EXPECT_TRUE(AtEndOfText(session, cursor));
}

TEST_F(Loads, APlainFileKeepsItsBytesAsStored) {
  fake.files.AddFile("C:\\Game\\version.txt", "Sample\r\n1.02\r\n");
  // The bytes 0xFF and 0x00 show that a plain load does no inversion.
  fake.files.AddFile("C:\\Game\\other.txt", "\xFF\x00x");
  ASSERT_TRUE(LoadPlainFile(session, "C:\\Game\\other.txt", session.versionFile));
  ASSERT_TRUE(LoadPlainFile(session, "C:\\Game\\version.txt", session.versionFile));
  EXPECT_EQ(Bytes(session.versionFile), "Sample\r\n1.02\r\n");
  // The second load into versionFile released the first block.
  EXPECT_EQ(fake.system.liveBlocks(), 1);
  EXPECT_EQ(session.definitionText.length, 0) << "the definition text was touched";
  EXPECT_FALSE(LoadPlainFile(session, "C:\\Game\\missing.txt", session.versionFile));
  EXPECT_EQ(Bytes(session.versionFile), "Sample\r\n1.02\r\n");
}

// After a release, bytes is null and length is 0, so a second release must be a no-op. The
// TearDown count of bad releases checks this.
TEST_F(Loads, ReleaseTextEmptiesTheBufferOnce) {
  fake.files.AddFile("C:\\PACH.suk", "abc");
  ASSERT_TRUE(LoadScrambledText(session, "C:\\PACH.suk"));
  ReleaseText(session, session.definitionText);
  EXPECT_EQ(session.definitionText.bytes, nullptr);
  EXPECT_EQ(session.definitionText.length, 0);
  ReleaseText(session, session.definitionText);
}

}  // namespace
}  // namespace pache
