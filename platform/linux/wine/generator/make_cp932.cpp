// Writes code page 932 as Wine's own table (/usr/share/wine/nls/c_932.nls)
// maps it, as a C++ source of constant tables (wine/cp932_table.h), so that
// the program needs nothing at run time to convert. Run by the build on the
// build machine: the tables come from its iconv, whose CP932 agrees with
// Wine's table on every character both hold, and from Wine's differences
// listed below.
//
// Usage: make_cp932 OUTPUT_FILE
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "data/lead_byte.h"
#include "platform/linux/wine/cp932_table.h"

namespace {

using pache::IsLeadByte;
using pache::linux::cp932::kLeadBytes;
using pache::linux::cp932::kNoMapping;
using pache::linux::cp932::Row;

struct Entry {
  std::uint16_t unit;
  std::uint16_t code;
};

// Wine's table differs from iconv's CP932 in:
// - bytes iconv lacks: 0x80, 0xA0 and 0xFD-0xFF are U+0080, U+F8F0 and
//   U+F8F1-U+F8F3, both ways;
// - a lead byte alone is U+0000 (the converter makes a pair of it and
//   whatever byte follows);
// - towards code page 932, the best-fit entries below (Latin letters to
//   their base letters and the like), and five units that only iconv maps.
constexpr Entry kSingles[] = {
    {0x0080, 0x80}, {0xF8F0, 0xA0}, {0xF8F1, 0xFD}, {0xF8F2, 0xFE}, {0xF8F3, 0xFF}};
constexpr Entry kTowardsAnsi[] = {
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

// One conversion of `size` bytes; the number of bytes written to `output`
// (at most 4), 0 when iconv has no mapping.
std::size_t Convert(iconv_t converter, const char* input, std::size_t size, unsigned char* output) {
  char* in = const_cast<char*>(input);
  char* out = reinterpret_cast<char*>(output);
  std::size_t inLeft = size, outLeft = 4;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
    return 0;
  return 4 - outLeft;
}

std::uint16_t single[256];
std::uint16_t pairs[kLeadBytes][256];
std::uint16_t toAnsi[0x10000];

void WriteTable(std::ofstream& out, const char* declaration, const std::uint16_t* values,
                std::size_t count) {
  out << declaration << " = {";
  char number[16];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(number, sizeof number, "%s0x%04X,", i % 12 == 0 ? "\n   " : " ", values[i]);
    out << number;
  }
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cp932 OUTPUT_FILE\n");
    return 2;
  }
  iconv_t fromAnsi = iconv_open("UTF-16LE", "CP932");
  iconv_t toAnsiConverter = iconv_open("CP932", "UTF-16LE");
  if (fromAnsi == reinterpret_cast<iconv_t>(-1) || toAnsiConverter == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "make_cp932: this machine's iconv has no CP932\n");
    return 1;
  }
  unsigned char output[4];
  for (int byte = 0; byte < 256; ++byte) {
    const auto lead = static_cast<unsigned char>(byte);
    const char input[2] = {static_cast<char>(byte), 0};
    single[byte] = IsLeadByte(lead) ? 0 : kNoMapping;
    if (!IsLeadByte(lead) && Convert(fromAnsi, input, 1, output) == 2)
      single[byte] = static_cast<std::uint16_t>(output[0] | output[1] << 8);
    for (int trail = 0; IsLeadByte(lead) && trail < 256; ++trail) {
      const char pair[2] = {static_cast<char>(byte), static_cast<char>(trail)};
      pairs[Row(lead)][trail] = Convert(fromAnsi, pair, 2, output) == 2
                                    ? static_cast<std::uint16_t>(output[0] | output[1] << 8)
                                    : kNoMapping;
    }
  }
  for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
    const char input[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    std::size_t length = Convert(toAnsiConverter, input, 2, output);
    toAnsi[unit] = length == 1   ? output[0]
                   : length == 2 ? static_cast<std::uint16_t>(output[0] << 8 | output[1])
                                 : kNoMapping;
  }
  iconv_close(fromAnsi);
  iconv_close(toAnsiConverter);
  for (const Entry& entry : kSingles) {
    single[entry.code] = entry.unit;
    toAnsi[entry.unit] = entry.code;
  }
  for (const Entry& entry : kTowardsAnsi) toAnsi[entry.unit] = entry.code;
  // The converter takes each such byte as it stands.
  for (int byte = 0; byte < 256; ++byte) {
    if (single[byte] == kNoMapping) {
      std::fprintf(stderr, "make_cp932: iconv's CP932 has no character for byte 0x%02X\n", byte);
      return 1;
    }
  }

  std::ofstream out(argv[1], std::ios::binary);
  out << "// Written by make_cp932 at build time: code page 932 as Wine maps it.\n"
         "#include \"platform/linux/wine/cp932_table.h\"\n\n"
         "namespace pache::linux::cp932 {\n\n";
  WriteTable(out, "const char16_t kSingles[256]", single, 256);
  WriteTable(out, "const char16_t kPairs[kLeadBytes * 256]", &pairs[0][0], kLeadBytes * 256);
  WriteTable(out, "const std::uint16_t kToAnsi[0x10000]", toAnsi, 0x10000);
  out << "\n}  // namespace pache::linux::cp932\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_cp932: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
