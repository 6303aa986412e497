#include "data/dos_path_rules.h"

#include <string_view>

#include "data/lead_byte.h"

namespace pache {

namespace {

bool IsSeparator(char byte) { return byte == '\\' || byte == '/'; }

bool IsAsciiLetter(char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

char Upper(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte; }

// A path as the root it starts from and its normalised components, each
// with its single-byte letters in upper case.
struct SplitPath {
  std::string root;  // "X:\", "X:", "\\", "\" or "" (relative)
  std::vector<std::string> components;
};

SplitPath Split(std::string_view path) {
  SplitPath split;
  std::size_t at = 0;
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    split.root = {Upper(path[0]), ':'};
    at = 2;
  }
  if (at < path.size() && IsSeparator(path[at])) {
    split.root += '\\';
    ++at;
    // A UNC path's server and share are components like any other.
    if (split.root == "\\" && at < path.size() && IsSeparator(path[at])) {
      split.root += '\\';
      ++at;
    }
  }
  split.components.emplace_back();
  while (at < path.size()) {
    unsigned char byte = static_cast<unsigned char>(path[at]);
    // A trail byte 0x5C of a double-byte character is no separator.
    if (IsLeadByte(byte) && at + 1 < path.size()) {
      split.components.back().append(path.substr(at, 2));
      at += 2;
      continue;
    }
    if (IsSeparator(path[at])) {
      split.components.emplace_back();
    } else {
      split.components.back() += Upper(path[at]);
    }
    ++at;
  }
  bool rooted = !split.root.empty() && split.root.back() == '\\';
  NormaliseComponentList(split.components, !rooted);
  return split;
}

}  // namespace

PathPlace PlaceInFolder(const char* path, const char* folder) {
  SplitPath inner = Split(path);
  SplitPath outer = Split(folder);
  if (inner.root != outer.root || inner.components.size() < outer.components.size())
    return PathPlace::Outside;
  for (std::size_t i = 0; i < outer.components.size(); ++i) {
    if (inner.components[i] != outer.components[i]) return PathPlace::Outside;
  }
  // Only the names below the folder are the path's own.
  for (std::size_t i = outer.components.size(); i < inner.components.size(); ++i) {
    const std::string& name = inner.components[i];
    if (IsDosDeviceName(name)) return PathPlace::DeviceName;
    if (name.find(':') != std::string::npos) return PathPlace::Stream;
  }
  return PathPlace::Inside;
}

}  // namespace pache
