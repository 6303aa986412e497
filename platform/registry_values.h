// How RegSetValueExA and RegQueryValueExA treat counts and buffers on NT,
// for every registry that has no system to ask (the Linux host's hives and
// the tests' fake).
#pragma once

#include <cstdint>
#include <string_view>

namespace pache {

// Whether `type` holds text that the ANSI functions convert.
bool IsStringType(std::uint32_t type);

// The count NT stores for `size` bytes at `data`: a text whose count stops
// just before its zero takes the zero too (NT reads the byte after the
// counted data).
std::uint32_t StoredSize(std::uint32_t type, const std::uint8_t* data, std::uint32_t size);

// Hands `bytes` out as RegQueryValueExA does. No buffer: the size only.
// Too small: false with the size needed, the buffer untouched. Otherwise
// the bytes, and for a text a zero after them when there is room and the
// last byte is none; *size never counts that zero.
bool HandOutValue(std::string_view bytes, bool text, std::uint8_t* data, std::uint32_t* size);

}  // namespace pache
