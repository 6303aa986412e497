/*
 * Converts between UTF-8 and UTF-16 by hand, one code point at a time, pairing surrogates on the
 * way. Invalid input becomes U+FFFD rather than failing. Case folding handles ASCII directly and
 * takes everything else from one process-wide C.UTF-8 locale. Name comparison folds only the units
 * that differ.
 */
#include "platform/linux/wine/unicode.h"

#include <locale.h>
#include <wctype.h>

namespace pache::linux {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Writes 1 to 4 bytes chosen by range. For example, U+00E9 becomes 0xC3 0xA9 (0xC0|3, 0x80|0x29).
// The callers here never pass more than 0x10FFFF.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& out) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    out = lead;
    ++at;
    return true;
  }
  int extra;
  char32_t value;
  if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else {
    ++at;
    return false;
  }
  // The sequence's last byte must exist, so a 3-byte lead that sits two bytes before the end fails
  // here.
  if (at + extra >= text.size()) {
    ++at;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead is skipped, so the bad byte is decoded again on its own at the next call.
      ++at;
      return false;
    }
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms fail here. For example, E0 80 80 yields 0, which is below 0x800. F4 90 80 80
  // exceeds 0x10FFFF.
  if (value < kMinimum[extra] || value > 0x10FFFF || IsSurrogate(value)) {
    ++at;
    return false;
  }
  at += static_cast<std::size_t>(extra) + 1;
  out = value;
  return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t code = 0;
    if (!DecodeUtf8(utf8, at, code)) {
      out += kReplacement;
    } else if (code >= 0x10000) {
      // For example, U+1F600 minus 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    char32_t unit = utf16[at];
    // Only a high half followed by a low half makes a pair, and ++at consumes the low half.
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 &&
        utf16[at + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[++at] - 0xDC00));
    } else {
      AppendUtf8(out, IsSurrogate(unit) ? kReplacement : unit);
    }
  }
  return out;
}

char16_t FoldUnit(char16_t unit, CaseRule rule) {
  if (unit < 0x80) {
    if (rule == CaseRule::Lower) return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit;
    return unit >= u'a' && unit <= u'z' ? unit - 32 : unit;
  }
  // The locale is made once on the first non-ASCII call. If it cannot be made, such units stay
  // unchanged.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (unicode == static_cast<locale_t>(0) || IsSurrogate(unit)) return unit;
  wint_t mapped = rule == CaseRule::Lower ? towlower_l(static_cast<wint_t>(unit), unicode)
                                          : towupper_l(static_cast<wint_t>(unit), unicode);
  // A mapping that does not fit in one UTF-16 unit keeps the original unit.
  return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b, CaseRule rule) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldUnit(a[i], rule) != FoldUnit(b[i], rule)) return false;
  return true;
}

}  // namespace pache::linux
