/*
 * Parses and compares DOS paths as byte strings, stepping over each double-byte character whole so
 * that only single-byte bytes are taken as separators, forbidden characters or letters.
 * ParseDosPath picks a base (a drive root, the current drive's root, or the current folder, itself
 * parsed), appends the split components of the rest, normalises them, and rejects bad names and a
 * trailing device name. DosPath builds its folded keys from its parts through JoinKey.
 */
#include "tests/fake/dos_path.h"

#include <cctype>
#include <cstring>

#include "data/dos_path_rules.h"
#include "data/paths.h"

namespace pache {

namespace {

// The width of the character at text[at]: 2 for a double-byte character
// whose trail byte is there, else 1.
std::size_t CharacterWidth(std::string_view text, std::size_t at) {
  // A lead byte in the last position counts as width 1, so a cut-off double-byte character never
  // reads past the end: for a text of size 3 with a lead byte at 2, at + 1 is 3, so the width is
  // 1.
  return IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

bool IsValidName(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); at += CharacterWidth(name, at)) {
    unsigned char byte = static_cast<unsigned char>(name[at]);
    // Only single-byte characters are checked, so a trail byte with the value of a forbidden
    // character does not reject the name.
    if (CharacterWidth(name, at) == 1 && (byte < 0x20 || std::strchr("*?<>|\":", byte) != nullptr)) {
      return false;
    }
  }
  return true;
}

std::string JoinKey(char drive, const std::vector<std::string>& parts, std::size_t count) {
  // A count of zero gives the root key "C:\"; for drive C, parts {"dir", "a.txt"} and a count of
  // 2, the key is "C:\DIR\A.TXT", with no trailing backslash.
  std::string key{drive, ':', '\\'};
  for (std::size_t index = 0; index < count; ++index) {
    if (index > 0) key += '\\';
    key += FoldCase(parts[index]);
  }
  return key;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (std::size_t at = 0; at < folded.size(); at += CharacterWidth(folded, at)) {
    if (folded[at] >= 'a' && folded[at] <= 'z') folded[at] = static_cast<char>(folded[at] - 32);
  }
  return folded;
}

std::vector<std::string> SplitComponents(std::string_view text, bool slashToo) {
  // Starts with one empty component and opens a new one at each separator, so "" gives {""} and
  // "\a\" gives {"", "a", ""}.
  std::vector<std::string> components(1);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t width = CharacterWidth(text, at);
    if (width == 1 && (text[at] == '\\' || (slashToo && text[at] == '/'))) {
      components.emplace_back();
    } else {
      components.back().append(text.substr(at, width));
    }
    at += width;
  }
  return components;
}

std::string DosPath::Key() const { return JoinKey(drive, parts, parts.size()); }

std::string DosPath::ParentKey() const {
  return JoinKey(drive, parts, parts.empty() ? 0 : parts.size() - 1);
}

DosPath DosPath::Prefix(std::size_t count) const {
  DosPath prefix;
  prefix.drive = drive;
  // count must be at most parts.size().
  prefix.parts.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
  return prefix;
}

bool ParseDosPath(std::string_view path, std::string_view current, DosPath& out) {
  if (path.empty()) return false;
  DosPath base;
  // The current folder is parsed with no current folder of its own, so it must be full; if it is
  // empty or fails to parse, only full paths succeed.
  bool hasCurrent = !current.empty() && ParseDosPath(current, "", base);
  std::string_view rest = path;
  auto isSeparator = [](char byte) { return byte == '\\' || byte == '/'; };
  if (path.size() >= 2 && path[1] == ':' && static_cast<unsigned char>(path[0]) < 0x80 &&
      std::isalpha(static_cast<unsigned char>(path[0]))) {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    rest = path.substr(2);
    // "X:name" is relative to the current folder when that is on drive X.
    bool relative = !rest.empty() && !isSeparator(rest[0]) && hasCurrent && base.drive == drive;
    // "D:x" with the current folder on another drive, and any "D:\x", start from the root of D.
    if (!relative) base.parts.clear();
    base.drive = drive;
  } else if (isSeparator(path[0])) {
    // A leading pair of separators is refused before the current folder is looked at.
    if (path.size() >= 2 && isSeparator(path[1])) return false;  // UNC
    if (!hasCurrent) return false;
    base.parts.clear();
  } else if (!hasCurrent) {
    return false;
  }
  // The current folder is normalised again with the rest, as the host does.
  std::vector<std::string> components = std::move(base.parts);
  for (std::string& component : SplitComponents(rest, true)) components.push_back(std::move(component));
  NormaliseComponentList(components, false);
  for (const std::string& component : components) {
    if (!IsValidName(component)) return false;
  }
  // The last name names a device, never a file.
  if (!components.empty() && IsDosDeviceName(components.back())) return false;
  base.parts = std::move(components);
  out = std::move(base);
  return true;
}

}  // namespace pache
