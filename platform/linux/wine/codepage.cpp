#include "platform/linux/wine/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/lead_byte.h"
#include "platform/linux/wine/cp932_table.h"
#include "platform/linux/wine/unicode.h"

namespace pache::linux {

namespace {

std::string IconvName(int codePage) {
  switch (codePage) {
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    default: return "CP" + std::to_string(codePage);
  }
}

// Converts `input` from one iconv encoding to another. An unconvertible or
// incomplete input unit of `unitSize` bytes becomes `replacement`, and the
// result is then false.
bool Convert(const char* from, const char* to, const char* input, std::size_t inputSize,
             std::size_t unitSize, const std::string& replacement, std::string& output) {
  output.clear();
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  bool clean = true;
  char* in = const_cast<char*>(input);
  std::size_t inLeft = inputSize;
  char chunk[4096];
  while (inLeft > 0) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    output.append(chunk, out - chunk);
    if (result != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: replace one unit and go on.
    clean = false;
    output += replacement;
    std::size_t skip = inLeft < unitSize ? inLeft : unitSize;
    in += skip;
    inLeft -= skip;
  }
  iconv_close(converter);
  return clean;
}

// Code page 932 as Wine's own table maps it (cp932_table.h): a lead byte
// and whatever byte follows are one character, a pair without a mapping is
// U+30FB, a lead byte that ends the text is U+0000; a unit without an entry
// becomes '?', each half of a surrogate pair too.
using cp932::kNoMapping;
using cp932::kPairs;
using cp932::kSingles;
using cp932::kToAnsi;
using cp932::Row;

constexpr char16_t kPairDefault = 0x30FB;

// False when a pair had no mapping or a lead byte ended the text.
bool DecodeCp932(std::string_view ansi, std::u16string& out) {
  out.clear();
  bool clean = true;
  for (std::size_t at = 0; at < ansi.size();) {
    auto byte = static_cast<unsigned char>(ansi[at]);
    if (!IsLeadByte(byte)) {
      out += kSingles[byte];  // every byte that leads nothing has its character
      ++at;
    } else if (at + 1 == ansi.size()) {
      out += u'\0';
      clean = false;
      ++at;
    } else {
      char16_t unit = kPairs[Row(byte) * 256 + static_cast<unsigned char>(ansi[at + 1])];
      clean = clean && unit != kNoMapping;
      out += unit == kNoMapping ? kPairDefault : unit;
      at += 2;
    }
  }
  return clean;
}

// False when a unit had no mapping, or only a best-fit one that does not
// read back as itself.
bool EncodeCp932(std::u16string_view units, std::string& out) {
  out.clear();
  bool clean = true;
  for (char16_t unit : units) {
    std::uint16_t code = kToAnsi[unit];
    if (code == kNoMapping) {
      out += '?';
      clean = false;
      continue;
    }
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    char16_t back = code > 0xFF ? kPairs[Row(static_cast<unsigned char>(code >> 8)) * 256 + (code & 0xFF)]
                                : kSingles[code];
    clean = clean && back == unit;
  }
  return clean;
}

}  // namespace

std::u16string UnitsFromBytes(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return units;
}

std::string BytesFromUnits(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

int AnsiCodePage() {
  const char* value = std::getenv("PACHE_ACP");
  if (value != nullptr && *value != '\0') {
    char* end = nullptr;
    long codePage = std::strtol(value, &end, 10);
    if (*end == '\0' && codePage > 0 && codePage < 100000) return static_cast<int>(codePage);
  }
  return 932;
}

bool AnsiToUtf8(std::string_view ansi, std::string& utf8, int codePage) {
  if (codePage == 932) {
    std::u16string units;
    bool clean = AnsiToUtf16(ansi, units, codePage);
    utf8 = Utf16ToUtf8(units);
    return clean;
  }
  return Convert(IconvName(codePage).c_str(), "UTF-8", ansi.data(), ansi.size(), 1, "?", utf8);
}

bool Utf8ToAnsi(std::string_view utf8, std::string& ansi, int codePage) {
  if (codePage == 932) return Utf16ToAnsi(Utf8ToUtf16(utf8), ansi, codePage);
  return Convert("UTF-8", IconvName(codePage).c_str(), utf8.data(), utf8.size(), 1, "?", ansi);
}

bool AnsiToUtf16(std::string_view ansi, std::u16string& utf16, int codePage) {
  if (codePage == 932) return DecodeCp932(ansi, utf16);
  std::string bytes;
  bool clean = Convert(IconvName(codePage).c_str(), "UTF-16LE", ansi.data(), ansi.size(), 1,
                       std::string("?\0", 2), bytes);
  utf16 = UnitsFromBytes(bytes);
  return clean;
}

bool Utf16ToAnsi(std::u16string_view utf16, std::string& ansi, int codePage) {
  if (codePage == 932) return EncodeCp932(utf16, ansi);
  std::string bytes = BytesFromUnits(utf16);
  return Convert("UTF-16LE", IconvName(codePage).c_str(), bytes.data(), bytes.size(), 2, "?",
                 ansi);
}

}  // namespace pache::linux
