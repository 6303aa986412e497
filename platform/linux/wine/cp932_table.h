// Code page 932 as Wine's own table maps it, computed at build time
// (generator/make_cp932.cpp): constant data, nothing built at run time.
#pragma once

#include <cstdint>

namespace pache::linux::cp932 {

// Neither a character nor a code of the page.
constexpr char16_t kNoMapping = 0xFFFF;
// The lead bytes 0x81-0x9F and 0xE0-0xFC.
constexpr int kLeadBytes = 60;

// The row of a lead byte in kPairs.
constexpr int Row(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

// The unit of each single byte (U+0000 for a lead byte alone; kNoMapping
// for none).
extern const char16_t kSingles[256];
// The unit of each pair, at Row(lead) * 256 + trail; kNoMapping for none.
extern const char16_t kPairs[kLeadBytes * 256];
// The code of each unit: a byte, or lead * 256 + trail; kNoMapping for none.
extern const std::uint16_t kToAnsi[0x10000];

}  // namespace pache::linux::cp932
