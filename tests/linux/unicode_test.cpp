// UTF-8 both ways and the two case rules of Windows names.
#include "platform/linux/wine/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace pache::linux {
namespace {

// Each invalid byte gets its own U+FFFD: the two-byte overlong C0 AF gives two, and E3 82 cut off
// after 'a' gives one per leftover byte.
TEST(Utf8, DecodesValidSequencesAndReplacesEachBadByte) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ASCII", "Game 1", u"Game 1"},
      {"two, three and four bytes", "\xC3\xA9\xE3\x82\xB2\xF0\x9F\x8E\xAE",
       std::u16string{0x00E9, 0x30B2, 0xD83C, 0xDFAE}},
      {"an overlong slash", "\xC0\xAF", std::u16string{0xFFFD, 0xFFFD}},
      {"an overlong three-byte form", "\xE0\x80\xAF", std::u16string{0xFFFD, 0xFFFD, 0xFFFD}},
      {"a surrogate written out", "\xED\xA0\x80", std::u16string{0xFFFD, 0xFFFD, 0xFFFD}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::u16string{0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"cut at the end", "a\xE3\x82", std::u16string{u'a', 0xFFFD, 0xFFFD}},
      {"a lone continuation byte", "\x80z", std::u16string{0xFFFD, u'z'}},
  };
  // The row's label goes into the failure message to show which case broke.
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.what;
}

TEST(Utf8, EncodesPairsAndReplacesLoneHalves) {
  // The surrogate pair D83C DFAE must come out as one four-byte sequence, not two three-byte ones.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0x00E9, 0x30B2, 0xD83C, 0xDFAE}),
            "\xC3\xA9\xE3\x82\xB2\xF0\x9F\x8E\xAE");
  // A lone high D800 and a lone low DC00 each become EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b', 0xDC00}), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // Checks each length boundary: 0x7F is the last one-byte unit, 0x80 the first two-byte, 0x7FF
  // the last two-byte, 0x800 the first three-byte; the explicit length 12 keeps the leading zero
  // byte.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xFFFF}),
            std::string("\x00\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", 12));
}

// Each row states whether a and b match under CaseRule::Lower and under CaseRule::Upper; rows
// where the two rules differ need characters whose case mappings do not undo each other.
TEST(CaseRules, RegistryNamesFoldDownAndFileNamesFoldUp) {
  struct Case {
    std::u16string a, b;
    bool lower, upper;
  } cases[] = {
      {u"Software", u"SOFTWARE", true, true},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true, true},
      {u"\u0444\u0430\u0439\u043b", u"\u0424\u0410\u0419\u041b", true, true},
      // The Kelvin sign lowers to k, but k raises to K, not to the sign.
      {u"\u212a", u"k", true, false},
      // The dotless i raises to I, but I lowers to i.
      {u"\u0131", u"I", false, true},
      {u"Game", u"Gam", false, false},
      {std::u16string{0xD800}, std::u16string{0xDC00}, false, false},
  };
  for (const Case& c : cases) {
    // Both names are shown in UTF-8 so a failure message is readable.
    std::string shown = Utf16ToUtf8(c.a) + " / " + Utf16ToUtf8(c.b);
    EXPECT_EQ(SameIgnoringCase(c.a, c.b, CaseRule::Lower), c.lower) << shown;
    EXPECT_EQ(SameIgnoringCase(c.a, c.b, CaseRule::Upper), c.upper) << shown;
  }
}

}  // namespace
}  // namespace pache::linux
