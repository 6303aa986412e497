/*
 * Turns an ANSI DOS path into a host path under a Wine prefix, and the working directory back into
 * a DOS path. Resolve converts the path to UTF-16, picks a drive and, for relative forms, puts the
 * current directory in front; it then normalises the components, maps the drive through DriveRoot
 * and walks the components one folder at a time. At each step an exact spelling is tried first,
 * and otherwise the first entry that matches ignoring case. CurrentLocation finds the dosdevices
 * root that holds the working directory most closely, and both Resolve and CurrentDirectory use
 * it. Each call reads the file system again; only prefixDirectory_ is kept.
 */
#include "platform/linux/files/dos_path.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "data/dos_path_rules.h"
#include "platform/linux/wine/codepage.h"
#include "platform/linux/wine/unicode.h"

namespace pache::linux {

namespace {

constexpr char16_t kBackslash = u'\\';

bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

bool IsAsciiLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// Only ASCII capitals are lowered; callers pass a letter already checked by IsAsciiLetter.
char LowerDrive(char16_t letter) {
  return static_cast<char>(letter >= u'A' && letter <= u'Z' ? letter - u'A' + u'a' : letter);
}

// A character that no Windows file name holds.
bool IsForbidden(char16_t unit) {
  if (unit < 0x20) return true;
  switch (unit) {
    case u'*': case u'?': case u'<': case u'>': case u'|': case u'"': case u':':
      return true;
    default:
      return false;
  }
}

std::string JoinHost(const std::string& directory, const std::string& name) {
  // Keeps a root from doubling its slash: JoinHost("/", "etc") gives "/etc", not "//etc".
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat, so a dangling symbolic link still counts as existing and keeps its exact spelling in
  // Resolve.
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `wanted` ignoring case: the
// first in directory order, as Wine takes it.
bool FindIgnoringCase(const std::string& directory, std::u16string_view wanted,
                      std::string& found) {
  // closedir runs on every return through the deleter.
  std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(directory.c_str()), closedir);
  if (!stream) return false;
  while (const dirent* entry = readdir(stream.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (NamesEqualIgnoringCase(Utf8ToUtf16(name), wanted)) {
      found = name;
      return true;
    }
  }
  return false;
}

}  // namespace

// InvalidName, and any value not listed, falls through to the final return.
Failure LookupFailure(PathLookup lookup, const HostPath& found) {
  switch (lookup) {
    case PathLookup::Found: return HostFailure(Cause::Exists, found.host);
    case PathLookup::LastMissing: return HostFailure(Cause::Missing, found.host);
    case PathLookup::PathNotFound: return HostFailure(Cause::FolderMissing, found.host);
    case PathLookup::NoDrive: return HostFailure(Cause::NoDrive);
    case PathLookup::InvalidName: break;
  }
  return HostFailure(Cause::InvalidName);
}

bool NamesEqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return SameIgnoringCase(a, b, CaseRule::Upper);
}

bool NormaliseComponents(std::u16string_view path, std::vector<std::u16string>& components) {
  components.clear();
  std::size_t start = 0;
  // `<=` also takes the empty piece after a trailing separator: "\a\b" splits into {"", "a", "b"},
  // and start then reaches 5, past the size of 4.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  // A path that normalises to no component at all, a drive root, passes the checks below.
  NormaliseComponentList(components, false);
  for (const std::u16string& component : components) {
    if (component.empty() || component == u"." || component == u"..") return false;
    for (char16_t unit : component)
      if (IsForbidden(unit)) return false;
  }
  return true;
}

DosPaths::DosPaths(std::string prefixDirectory) : prefixDirectory_(std::move(prefixDirectory)) {}

bool DosPaths::DriveRoot(char letter, std::string& root) const {
  // Without a prefix (none could be chosen) Z: alone stands for "/".
  if (prefixDirectory_.empty()) {
    root = "/";
    return letter == 'z';
  }
  // IsDirectory uses stat, so a symbolic link to a folder counts as a drive.
  std::string link = prefixDirectory_ + "/dosdevices/" + letter + ":";
  if (IsDirectory(link)) {
    root = link;
    return true;
  }
  // Z: is the host's root, also in a prefix that lacks the link.
  if (letter == 'z' && !Exists(link)) {
    root = "/";
    return true;
  }
  return false;
}

namespace {

// The working directory as a drive letter and the UTF-8 components below
// that drive's root.
bool CurrentLocation(const std::string& prefixDirectory, char& drive,
                     std::vector<std::string>& components) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  std::string cwd = buffer;
  // Z: with root "/" is the fallback for a working directory that no other drive holds.
  drive = 'z';
  std::string bestRoot = "/";
  std::string devices = prefixDirectory + "/dosdevices/";
  for (char letter = 'a'; letter <= 'z' && !prefixDirectory.empty(); ++letter) {
    std::string link = devices + letter + ":";
    char resolved[PATH_MAX];
    // Both sides are resolved paths (getcwd gives one too), so links in the prefix do not hide a
    // match.
    if (realpath(link.c_str(), resolved) == nullptr || !IsDirectory(resolved)) continue;
    std::string root = resolved;
    // The cut must fall on a '/': a root "/home/ab" does not hold "/home/abc".
    bool holds = root == "/" || cwd == root ||
                 (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                  cwd[root.size()] == '/');
    // The longest root wins; on a tie, the first letter.
    if (holds && (root.size() > bestRoot.size() || (root == "/" && bestRoot == "/" &&
                                                     letter < drive))) {
      drive = letter;
      bestRoot = root;
    }
  }
  components.clear();
  // With root "/p/drive_c" and cwd "/p/drive_c/games/x", this gives {"games", "x"}.
  std::size_t start = bestRoot == "/" ? 1 : bestRoot.size() + 1;
  while (start < cwd.size()) {
    std::size_t end = cwd.find('/', start);
    if (end == std::string::npos) end = cwd.size();
    if (end > start) components.push_back(cwd.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string DosPaths::CurrentDirectory() const {
  char drive = 'z';
  std::vector<std::string> components;
  if (!CurrentLocation(prefixDirectory_, drive, components)) return {};
  std::string utf8(1, static_cast<char>(drive - 'a' + 'A'));
  utf8 += ":";
  // A drive root reads "C:\"; anything deeper has no trailing backslash.
  if (components.empty()) utf8 += "\\";
  for (const std::string& component : components) utf8 += "\\" + component;
  // A name without an ANSI spelling shows as '?', as Wine gives it.
  std::string ansi;
  Utf8ToAnsi(utf8, ansi);
  return ansi;
}

PathLookup DosPaths::Resolve(std::string_view dosPath, HostPath& out) const {
  std::u16string path;
  // Converted as Wine converts a name: a pair without a mapping is U+30FB,
  // a lead byte at the end U+0000 (a control character, refused below).
  AnsiToUtf16(dosPath, path);
  if (path.empty()) return PathLookup::InvalidName;

  char currentDrive = 'z';
  std::vector<std::string> currentComponents;
  bool haveCurrent = false;
  // getcwd runs at most once, and only for forms that need it; "D:\..." never calls it.
  auto current = [&]() {
    if (!haveCurrent) haveCurrent = CurrentLocation(prefixDirectory_, currentDrive, currentComponents);
    return haveCurrent;
  };
  // The current directory below its drive's root, as UTF-16.
  auto currentRest = [&]() {
    std::u16string rest;
    for (const std::string& component : currentComponents)
      rest += kBackslash + Utf8ToUtf16(component);
    return rest;
  };

  char drive;
  std::u16string rest;
  // "C:" alone leaves rest empty and resolves to the drive root.
  if (path.size() >= 2 && path[1] == u':' && IsAsciiLetter(path[0])) {
    drive = LowerDrive(path[0]);
    rest = path.substr(2);
    // "X:name" is relative to the current directory when X is its drive.
    if (!rest.empty() && !IsSeparator(rest[0]) && current() && currentDrive == drive)
      rest = currentRest() + kBackslash + rest;
  } else if (IsSeparator(path[0])) {
    // UNC and device paths name no file of the prefix's drives.
    if (path.size() >= 2 && IsSeparator(path[1])) return PathLookup::NoDrive;
    // getcwd failing means no current drive can be named.
    if (!current()) return PathLookup::PathNotFound;
    drive = currentDrive;
    rest = path;
  } else {
    if (!current()) return PathLookup::PathNotFound;
    drive = currentDrive;
    rest = currentRest() + kBackslash + path;
  }

  std::vector<std::u16string> components;
  if (!NormaliseComponents(rest, components)) return PathLookup::InvalidName;
  std::string host;
  if (!DriveRoot(drive, host)) return PathLookup::NoDrive;

  out.name.clear();
  for (std::size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    std::string spelled = Utf16ToUtf8(components[i]);
    std::string candidate = JoinHost(host, spelled);
    std::string found;
    // The exact spelling saves a directory scan; only when it is absent are the entries compared
    // ignoring case.
    if (Exists(candidate)) {
      found = spelled;
    } else if (!FindIgnoringCase(host, components[i], found)) {
      out.host = candidate;
      out.name = spelled;
      return last ? PathLookup::LastMissing : PathLookup::PathNotFound;
    }
    host = JoinHost(host, found);
    if (last) {
      out.name = found;
    } else if (!IsDirectory(host)) {
      out.host = host;
      out.name = found;
      return PathLookup::PathNotFound;
    }
  }
  // With no components the loop never runs: host is the drive root and name stays empty.
  out.host = host;
  return PathLookup::Found;
}

}  // namespace pache::linux
