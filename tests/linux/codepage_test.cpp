// Code page 932 as Wine maps it: the cases where iconv's table and Wine's
// differ, and every byte, pair and UTF-16 unit against Wine's own table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/wine/codepage.h"

namespace pache::linux {
namespace {

TEST(CodePage932, AsWineMapsIt) {
  struct Case {
    const char* what;
    std::string ansi;
    std::u16string units;
    bool clean;
  };
  const Case towardsUnicode[] = {
      {"ASCII and a backslash", "a\\", u"a\\", true},
      {"bytes iconv lacks", "\x80\xA0\xFD\xFE\xFF", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", true},
      {"half-width katakana", "\xB1", u"\uFF71", true},
      {"a trail byte 0x5C", "\x83\x5C", u"\u30BD", true},
      {"NEC and IBM duplicates", "\x87\x90\xFA\x5B", u"\u2252\u2235", true},
      {"a pair without a mapping is one character", "\x85\x40" "a", u"\u30FBa", false},
      {"a lead byte with a control byte", "\x81\x0A", u"\u30FB", false},
      {"a lead byte that ends the text", "a\x83", std::u16string(u"a\0", 2), false},
  };
  for (const Case& c : towardsUnicode) {
    SCOPED_TRACE(c.what);
    std::u16string units;
    EXPECT_EQ(AnsiToUtf16(c.ansi, units, 932), c.clean);
    EXPECT_EQ(units, c.units);
  }
  const Case towardsAnsi[] = {
      {"bytes iconv lacks", "\x80\xA0\xFD\xFE\xFF", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", true},
      {"the preferred of two codes", "\x81\xE0", u"\u2252", true},
      {"best fit, which does not read back", "e\x81\xE1", u"\u00E9\u00AB", false},
      {"JIS forms that only iconv maps", "???", u"\u301C\u2212\u2014", false},
      {"hiragana vu as katakana", "\x83\x94", u"\u3094", false},
      {"no mapping", "?", u"\u0100", false},
      {"each half of a surrogate pair", "??", u"\U0001F600", false},
  };
  for (const Case& c : towardsAnsi) {
    SCOPED_TRACE(c.what);
    std::string ansi;
    EXPECT_EQ(Utf16ToAnsi(c.units, ansi, 932), c.clean);
    EXPECT_EQ(ansi, c.ansi);
  }
  // UTF-8 goes the same way.
  std::string utf8;
  EXPECT_TRUE(AnsiToUtf8("\xA0", utf8, 932));
  EXPECT_EQ(utf8, "\xEF\xA3\xB0");
  std::string ansi;
  EXPECT_TRUE(Utf8ToAnsi("\xEF\xA3\xB0\xC2\x80", ansi, 932));
  EXPECT_EQ(ansi, "\xA0\x80");
}

// Wine's code page file (an NLS code page table), as read here:
//   13 16-bit words of header: its size (13), the code page (932), the
//   longest character (2), default characters, then 12 bytes of lead-byte
//   ranges;
//   a word W: the UTF-16 table starts W words after it;
//   256 words: the character of each single byte (U+0000 for a lead byte);
//   a word: when not zero, 256 words of glyphs follow;
//   a word: the number of double-byte ranges; when not zero, 256 words of
//   offsets, one per byte (0 for a byte that leads nothing), each the start
//   of that lead byte's 256 words, counted from the start of the offsets;
//   the UTF-16 table: 65536 words, the code of each unit (a byte, or lead
//   byte * 256 + trail byte).
// Wine converts with nothing but these tables: a lead byte takes the next
// byte whatever it is, a lead byte at the very end takes its single-byte
// entry, and each unit is looked up on its own.
struct WineTable {
  std::vector<std::uint16_t> words;
  std::size_t singles = 0, offsets = 0, toAnsi = 0;

  bool Load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 600) return false;
    words.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
      words[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                            static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    std::size_t at = words[0];
    if (words[1] != 932) return false;
    toAnsi = at + 1 + words[at];
    singles = at + 1;
    at = singles + 256;
    if (words[at++] != 0) at += 256;
    if (words[at++] == 0) return false;
    offsets = at;
    return toAnsi + 0x10000 <= words.size();
  }
  std::uint16_t Lead(int byte) const { return words[offsets + byte]; }
  std::u16string Decode(int byte) const { return std::u16string(1, words[singles + byte]); }
  std::u16string Decode(int lead, int trail) const {
    return std::u16string(1, words[offsets + Lead(lead) + trail]);
  }
  std::string Encode(char16_t unit) const {
    std::uint16_t code = words[toAnsi + unit];
    std::string out;
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    return out;
  }
};

TEST(CodePage932, EveryByteAndPairAndUnitAsWinesOwnTable) {
  WineTable wine;
  ASSERT_TRUE(wine.Load("/usr/share/wine/nls/c_932.nls"))
      << "Wine's code page table is missing: scripts/setup.sh installs Wine";
  int checked = 0;
  std::u16string units;
  for (int byte = 0; byte < 256; ++byte) {
    AnsiToUtf16(std::string(1, static_cast<char>(byte)), units, 932);
    ASSERT_EQ(units, wine.Decode(byte)) << std::hex << byte;
    ++checked;
    for (int trail = 0; wine.Lead(byte) != 0 && trail < 256; ++trail) {
      const char pair[2] = {static_cast<char>(byte), static_cast<char>(trail)};
      AnsiToUtf16(std::string(pair, 2), units, 932);
      ASSERT_EQ(units, wine.Decode(byte, trail)) << std::hex << byte << ' ' << trail;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 256 + 60 * 256);
  std::string ansi;
  for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
    Utf16ToAnsi(std::u16string(1, static_cast<char16_t>(unit)), ansi, 932);
    ASSERT_EQ(ansi, wine.Encode(static_cast<char16_t>(unit))) << std::hex << unit;
  }
}

}  // namespace
}  // namespace pache::linux
