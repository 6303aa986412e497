/*
 * Maps byte offsets in a text buffer to 1-based line and column numbers, and formats ANSI byte
 * strings for display. The TextMap constructor records the start offset of every line, counting
 * CRLF, a lone CR and a lone LF each as one break. LineOf binary-searches those starts, and Locate
 * then counts characters from the line's start, taking a lead byte and its follower as one column.
 * Quote shortens text to a character limit and escapes line breaks, while LooksScrambled guesses
 * from known markers, then printable-byte counts, whether bytes need Scramble applied.
 */
#include "tools/text_map.h"

#include <algorithm>

#include "data/patch_definition.h"
#include "data/paths.h"
#include "platform/linux/wine/codepage.h"
#include "tools/scramble.h"

namespace pache::suk {

// Seeding with 0 means any non-negative offset has at least one start at or below it, so LineOf
// returns at least 1.
TextMap::TextMap(const TextBuffer& text) : text_(text) {
  lineStarts_.push_back(0);
  for (std::int32_t at = 0; at < text.length; ++at) {
    std::uint8_t byte = text.bytes[at];
    // For "a\r\nb", the '\r' at 1 skips its '\n' and records 3, giving starts {0, 3}.
    if (byte == '\r' && at + 1 < text.length && text.bytes[at + 1] == '\n') ++at;
    if (byte == '\r' || byte == '\n') lineStarts_.push_back(at + 1);
  }
}

int TextMap::LineOf(std::int32_t offset) const {
  // The count of starts at or below offset is the 1-based line: offset 3 above gives 2.
  auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  return static_cast<int>(next - lineStarts_.begin());
}

void TextMap::Locate(std::int32_t offset, int& line, int& column) const {
  line = LineOf(offset);
  column = 1;
  // An offset on the second byte of a double-byte character lands on the column after it, because
  // the step of 2 passes it.
  for (std::int32_t at = lineStarts_[line - 1]; at < offset && at < text_.length; ++column)
    at += IsLeadByte(text_.bytes[at]) ? 2 : 1;
}

std::string Shown(std::string_view ansi) {
  std::string utf8;
  linux::AnsiToUtf8(ansi, utf8);
  return utf8;
}

std::string Quote(std::string_view bytes, std::size_t limit) {
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < bytes.size() && characters < limit) {
    at += IsLeadByte(static_cast<unsigned char>(bytes[at])) ? 2 : 1;
    ++characters;
  }
  std::string utf8;
  // std::min covers a lead byte in the last position, where at runs one past the end.
  linux::AnsiToUtf8(bytes.substr(0, std::min(at, bytes.size())), utf8, 932);
  std::string shown;
  for (char byte : utf8) {
    if (byte == '\r') shown += "\\r";
    else if (byte == '\n') shown += "\\n";
    else shown += byte;
  }
  return "\"" + shown + (at < bytes.size() ? "...\"" : "\"");
}

bool LooksScrambled(const std::string& bytes) {
  // Built once, on first call.
  static const std::string_view kKnown[] = {kTitleKey, kVersionKey, kInstallDirKey, kCopyMarker,
                                            kRegistryMarker, kEndMarker};
  std::string inverted(bytes);
  Scramble(inverted);
  for (std::string_view known : kKnown) {
    bool plain = bytes.find(known) != std::string::npos;
    bool scrambled = inverted.find(known) != std::string::npos;
    // The first marker found in exactly one version decides; a marker in both or neither moves on
    // to the next.
    if (plain != scrambled) return scrambled;
  }
  auto textBytes = [](const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](char byte) {
      unsigned char value = static_cast<unsigned char>(byte);
      return value == '\r' || value == '\n' || value == '\t' || (value >= 0x20 && value < 0x7F);
    });
  };
  // With no deciding marker, the version with more printable ASCII, tab, CR or LF bytes wins; a
  // tie means not scrambled.
  return textBytes(inverted) > textBytes(bytes);
}

}  // namespace pache::suk
