// Unicode as Wine's names need it: UTF-8 both ways (the host's file names,
// the hive files' raw bytes) and the two case rules of Windows names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pache::linux {

// Decodes the UTF-8 sequence at text[at]: true, with `at` past it and its
// code point in `out`; false, with `at` past the first byte, for a byte
// that starts no valid sequence (overlong forms and surrogates included).
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& out);

// UTF-8 and UTF-16, both ways. A byte that starts no valid UTF-8 sequence
// becomes U+FFFD; so does a lone surrogate half towards UTF-8.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// How two names compare ignoring case. Wine keeps two rules: the server
// compares registry names by their lower case, and its file name lookup
// compares by upper case. They differ for a few letters (the Kelvin sign
// is "k" in lower case but has no upper case of its own). Both map over
// the whole of Unicode, whatever the user's locale; surrogate halves
// compare as they are.
enum class CaseRule { Lower, Upper };
char16_t FoldUnit(char16_t unit, CaseRule rule);
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b, CaseRule rule);

}  // namespace pache::linux
