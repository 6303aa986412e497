// The one rule of code page 932 that texts are split by: which bytes begin
// a double-byte character (whose second byte may be 0x5C, the backslash).
#pragma once

namespace pache {

constexpr bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace pache
