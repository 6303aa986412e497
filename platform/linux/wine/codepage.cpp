#include "platform/linux/wine/codepage.h"

#include <iconv.h>

#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/lead_byte.h"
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

// Code page 932 as Wine's own table (/usr/share/wine/nls/c_932.nls) maps
// it: the table a program's ...A calls go through under Wine. iconv's CP932
// agrees with it on every character both hold; Wine's table differs in:
// - bytes iconv lacks: 0x80, 0xA0 and 0xFD-0xFF are U+0080, U+F8F0 and
//   U+F8F1-U+F8F3, both ways;
// - a lead byte and whatever byte follows are one character: a pair
//   without a mapping is U+30FB; a lead byte that ends the text is U+0000;
// - towards code page 932, the best-fit entries below (Latin letters to
//   their base letters and the like), and five units that only iconv maps.
// A unit without an entry becomes '?', each half of a surrogate pair too.
class WineCp932 {
 public:
  // Built at the first use and kept to the end: a thread may still convert
  // while the program ends.
  static const WineCp932& Get() {
    static const WineCp932* const table = new WineCp932;
    return *table;
  }

  // False when a pair had no mapping or a lead byte ended the text.
  bool Decode(std::string_view ansi, std::u16string& out) const {
    out.clear();
    bool clean = true;
    for (std::size_t at = 0; at < ansi.size();) {
      auto byte = static_cast<unsigned char>(ansi[at]);
      if (!IsLeadByte(byte)) {
        clean = clean && single_[byte] != kNoMapping;  // only where iconv has no CP932
        out += single_[byte] == kNoMapping ? u'?' : single_[byte];
        ++at;
      } else if (at + 1 == ansi.size()) {
        out += u'\0';
        clean = false;
        ++at;
      } else {
        char16_t unit = pairs_[Row(byte)][static_cast<unsigned char>(ansi[at + 1])];
        clean = clean && unit != kNoMapping;
        out += unit == kNoMapping ? kPairDefault : unit;
        at += 2;
      }
    }
    return clean;
  }

  // False when a unit had no mapping, or only a best-fit one that does not
  // read back as itself.
  bool Encode(std::u16string_view units, std::string& out) const {
    out.clear();
    bool clean = true;
    for (char16_t unit : units) {
      std::uint16_t code = toAnsi_[unit];
      if (code == kNoMapping) {
        out += '?';
        clean = false;
        continue;
      }
      if (code > 0xFF) out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
      clean = clean && exact_[unit];
    }
    return clean;
  }

 private:
  static constexpr char16_t kNoMapping = 0xFFFF;  // neither a character nor a code of the page
  static constexpr char16_t kPairDefault = 0x30FB;
  static int Row(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

  struct Entry {
    char16_t unit;
    std::uint16_t code;
  };
  static constexpr Entry kSingles[] = {
      {0x0080, 0x80}, {0xF8F0, 0xA0}, {0xF8F1, 0xFD}, {0xF8F2, 0xFE}, {0xF8F3, 0xFF}};
  static constexpr Entry kTowardsAnsi[] = {
      {0x00A1, 0x21}, {0x00A6, 0x7C}, {0x00A9, 0x63}, {0x00AA, 0x61}, {0x00AB, 0x81E1},
      {0x00AD, 0x2D}, {0x00AE, 0x52}, {0x00AF, 0x8150}, {0x00B2, 0x32}, {0x00B3, 0x33},
      {0x00B5, 0x83CA}, {0x00B7, 0x8145}, {0x00B8, 0x8143}, {0x00B9, 0x31}, {0x00BA, 0x6F},
      {0x00BB, 0x81E2}, {0x00C0, 0x41}, {0x00C1, 0x41}, {0x00C2, 0x41}, {0x00C3, 0x41},
      {0x00C4, 0x41}, {0x00C5, 0x41}, {0x00C6, 0x41}, {0x00C7, 0x43}, {0x00C8, 0x45},
      {0x00C9, 0x45}, {0x00CA, 0x45}, {0x00CB, 0x45}, {0x00CC, 0x49}, {0x00CD, 0x49},
      {0x00CE, 0x49}, {0x00CF, 0x49}, {0x00D0, 0x44}, {0x00D1, 0x4E}, {0x00D2, 0x4F},
      {0x00D3, 0x4F}, {0x00D4, 0x4F}, {0x00D5, 0x4F}, {0x00D6, 0x4F}, {0x00D8, 0x4F},
      {0x00D9, 0x55}, {0x00DA, 0x55}, {0x00DB, 0x55}, {0x00DC, 0x55}, {0x00DD, 0x59},
      {0x00DE, 0x54}, {0x00DF, 0x73}, {0x00E0, 0x61}, {0x00E1, 0x61}, {0x00E2, 0x61},
      {0x00E3, 0x61}, {0x00E4, 0x61}, {0x00E5, 0x61}, {0x00E6, 0x61}, {0x00E7, 0x63},
      {0x00E8, 0x65}, {0x00E9, 0x65}, {0x00EA, 0x65}, {0x00EB, 0x65}, {0x00EC, 0x69},
      {0x00ED, 0x69}, {0x00EE, 0x69}, {0x00EF, 0x69}, {0x00F0, 0x64}, {0x00F1, 0x6E},
      {0x00F2, 0x6F}, {0x00F3, 0x6F}, {0x00F4, 0x6F}, {0x00F5, 0x6F}, {0x00F6, 0x6F},
      {0x00F8, 0x6F}, {0x00F9, 0x75}, {0x00FA, 0x75}, {0x00FB, 0x75}, {0x00FC, 0x75},
      {0x00FD, 0x79}, {0x00FE, 0x74}, {0x00FF, 0x79}, {0x3094, 0x8394},
      // iconv's JIS forms; Wine maps the full-width forms only.
      {0x2014, kNoMapping}, {0x2016, kNoMapping}, {0x203E, kNoMapping}, {0x2212, kNoMapping},
      {0x301C, kNoMapping}};

  WineCp932() {
    iconv_t fromAnsi = iconv_open("UTF-16LE", "CP932");
    iconv_t toAnsi = iconv_open("CP932", "UTF-16LE");
    auto convert = [](iconv_t converter, const char* input, std::size_t size, unsigned char* output) {
      char* in = const_cast<char*>(input);
      char* out = reinterpret_cast<char*>(output);
      std::size_t inLeft = size, outLeft = 4;
      if (converter == reinterpret_cast<iconv_t>(-1)) return std::size_t{0};
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::size_t{0};
      return 4 - outLeft;
    };
    unsigned char output[4];
    for (int byte = 0; byte < 256; ++byte) {
      const char input[2] = {static_cast<char>(byte), 0};
      // A lead byte alone: Wine's table holds U+0000 for it.
      single_[byte] = IsLeadByte(static_cast<unsigned char>(byte)) ? u'\0' : kNoMapping;
      if (!IsLeadByte(static_cast<unsigned char>(byte)) && convert(fromAnsi, input, 1, output) == 2)
        single_[byte] = static_cast<char16_t>(output[0] | output[1] << 8);
      for (int trail = 0; IsLeadByte(static_cast<unsigned char>(byte)) && trail < 256; ++trail) {
        const char pair[2] = {static_cast<char>(byte), static_cast<char>(trail)};
        pairs_[Row(static_cast<unsigned char>(byte))][trail] =
            convert(fromAnsi, pair, 2, output) == 2 ? static_cast<char16_t>(output[0] | output[1] << 8)
                                                    : kNoMapping;
      }
    }
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
      const char input[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
      std::size_t length = convert(toAnsi, input, 2, output);
      toAnsi_[unit] = length == 1 ? output[0] : length == 2 ? (output[0] << 8 | output[1]) : kNoMapping;
    }
    for (const Entry& entry : kSingles) {
      single_[entry.code] = entry.unit;
      toAnsi_[entry.unit] = entry.code;
    }
    for (const Entry& entry : kTowardsAnsi) toAnsi_[entry.unit] = entry.code;
    // Exact: the code reads back as the unit itself.
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
      std::uint16_t code = toAnsi_[unit];
      if (code == kNoMapping) continue;
      char16_t back = code > 0xFF ? pairs_[Row(static_cast<unsigned char>(code >> 8))][code & 0xFF]
                                  : single_[code];
      exact_[unit] = back == unit;
    }
    if (fromAnsi != reinterpret_cast<iconv_t>(-1)) iconv_close(fromAnsi);
    if (toAnsi != reinterpret_cast<iconv_t>(-1)) iconv_close(toAnsi);
  }

  char16_t single_[256];
  char16_t pairs_[60][256];
  std::uint16_t toAnsi_[0x10000];
  std::bitset<0x10000> exact_;
};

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
  if (codePage == 932) return WineCp932::Get().Decode(ansi, utf16);
  std::string bytes;
  bool clean = Convert(IconvName(codePage).c_str(), "UTF-16LE", ansi.data(), ansi.size(), 1,
                       std::string("?\0", 2), bytes);
  utf16 = UnitsFromBytes(bytes);
  return clean;
}

bool Utf16ToAnsi(std::u16string_view utf16, std::string& ansi, int codePage) {
  if (codePage == 932) return WineCp932::Get().Encode(utf16, ansi);
  std::string bytes = BytesFromUnits(utf16);
  return Convert("UTF-16LE", IconvName(codePage).c_str(), bytes.data(), bytes.size(), 2, "?",
                 ansi);
}

}  // namespace pache::linux
