// The DOS path resolver with arbitrary ANSI bytes: a path it resolves
// always names a place under the host folder of one of the prefix's drives
// (none of which maps "/" here, so a relative path lands below Z:'s
// folder), never a name that Windows opens as a device (the prefix's
// device entries lead outside every drive, as Wine's lead to ports), and
// it never crashes. And the core's rule agrees with it: a path that
// PlaceInFolder takes as inside C:\Game resolves below C:\Game's host
// folder, through names that are no devices. The working directory stays
// as it is: libFuzzer writes its findings relative to it.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "data/dos_path_rules.h"
#include "platform/linux/files/dos_path.h"

using namespace pache::linux;

namespace {

struct Prefix {
  std::string directory;
  std::vector<std::string> driveRoots;  // real host folders of the drives
  std::string game;                     // the real host folder of C:\Game
};

const Prefix& TestPrefix() {
  static const Prefix prefix = [] {
    char pattern[] = "/tmp/pache-fuzz-prefix-XXXXXX";
    Prefix made;
    made.directory = mkdtemp(pattern);
    std::string d = made.directory;
    for (const char* folder : {"/dosdevices", "/drive_c", "/drive_c/Game", "/drive_c/Game/Data",
                               "/drive_d", "/drive_d/Shared", "/zroot", "/outside"})
      mkdir((d + folder).c_str(), 0755);
    for (const char* file : {"/drive_c/Game/story.exe", "/drive_d/Shared/a.txt", "/outside/secret"})
      fclose(fopen((d + file).c_str(), "w"));
    symlink("../drive_c", (d + "/dosdevices/c:").c_str());
    symlink("../drive_d", (d + "/dosdevices/d:").c_str());
    symlink("../zroot", (d + "/dosdevices/z:").c_str());
    for (const char* device : {"com1", "com9", "lpt1", "aux", "con", "nul", "prn"})
      symlink("../outside/secret", (d + "/dosdevices/" + device).c_str());
    for (const char* root : {"/drive_c", "/drive_d", "/zroot"}) {
      char resolved[PATH_MAX];
      made.driveRoots.push_back(realpath((d + root).c_str(), resolved));
    }
    made.game = made.driveRoots[0] + "/Game";
    return made;
  }();
  return prefix;
}

// The real host path of `path`, or of its folder when it does not exist yet.
std::string RealPlace(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || realpath(path.substr(0, slash).c_str(), resolved) == nullptr)
    return "";
  return std::string(resolved) + path.substr(slash);
}

bool Below(const std::string& place, const std::string& folder) {
  return place == folder || place.starts_with(folder + "/");
}

// A host name that Windows would open as a device, told apart here by a
// list of its own: the base before the first dot, blanks at its end
// dropped, is one of the devices.
bool NamesADevice(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                             "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                             "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"})
    if (base == device) return true;
  return false;
}

[[noreturn]] void Fail(const char* what, const std::string& host) {
  std::fprintf(stderr, "%s: %s\n", what, host.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Prefix& prefix = TestPrefix();
  DosPaths paths(prefix.directory);
  std::string path(reinterpret_cast<const char*>(data), size);
  HostPath out;
  PathLookup lookup = paths.Resolve(path, out);
  if (lookup != PathLookup::Found && lookup != PathLookup::LastMissing) return 0;
  std::string place = RealPlace(out.host);
  bool onADrive = false;
  for (const std::string& root : prefix.driveRoots) onADrive = onADrive || Below(place, root);
  if (!onADrive) Fail("resolved outside every drive", out.host);
  if (NamesADevice(out.name)) Fail("resolved a device name as a file", out.host);

  if (path.find('\0') != std::string::npos ||
      pache::PlaceInFolder(path.c_str(), "C:\\Game\\") != pache::PathPlace::Inside)
    return 0;
  if (!Below(place, prefix.game)) Fail("taken as inside C:\\Game, resolved elsewhere", out.host);
  for (std::size_t at = prefix.game.size(); at < place.size();) {
    std::size_t end = place.find('/', at + 1);
    if (end == std::string::npos) end = place.size();
    if (NamesADevice(std::string_view(place).substr(at + 1, end - at - 1)))
      Fail("taken as inside C:\\Game, resolved through a device name", out.host);
    at = end;
  }
  return 0;
}
