/*
 * Builds paths and messages in fixed-size buffers and tells the caller whether the whole text
 * fitted. JoinPath empties its output when the result would not fit, while FormatText keeps what
 * fits, cut back to a code page 932 character boundary.
 */
#include "data/paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pache {

namespace {

// The length of the longest prefix of text[0, length) that ends on a
// character boundary of code page 932.
std::size_t CharacterBoundary(const char* text, std::size_t length) {
  // For example, with length 3 and a lead byte at offset 2, the result is 2, because that
  // character's trail byte lies outside the range.
  std::size_t at = 0;
  while (at < length) {
    std::size_t width = IsLeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
    if (at + width > length) break;
    at += width;
  }
  return at;
}

}  // namespace

bool NeedsSeparator(const char* text) {
  std::size_t length = std::strlen(text);
  // An empty directory counts as needing a separator, so "" and "a" join to "\a".
  return length == 0 || text[length - 1] != '\\';
}

bool JoinPath(Text& out, const char* directory, const char* name) {
  std::memset(out, 0, sizeof out);
  int written = std::snprintf(out, sizeof out, NeedsSeparator(directory) ? "%s\\%s" : "%s%s",
                              directory, name);
  // snprintf returns the full length it wanted, so a value of sizeof out or more means the text
  // was cut.
  if (written < 0 || written >= static_cast<int>(sizeof out)) {
    std::memset(out, 0, sizeof out);
    return false;
  }
  return true;
}

bool FormatText(char* out, std::size_t size, const char* format, ...) {
  if (size == 0) return false;
  va_list arguments;
  va_start(arguments, format);
  int written = std::vsnprintf(out, size, format, arguments);
  va_end(arguments);
  if (written < 0) {
    out[0] = '\0';
    return false;
  }
  if (static_cast<std::size_t>(written) < size) return true;
  // The last byte holds the terminator. The cut moves back further when a double-byte character
  // would be split.
  out[CharacterBoundary(out, size - 1)] = '\0';
  return false;
}

}  // namespace pache
