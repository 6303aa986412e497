// The DOS path resolver with arbitrary ANSI bytes: a path it resolves
// always names a place under the host folder of one of the prefix's drives
// (none of which maps "/" here, so a relative path lands below Z:'s
// folder), and it never crashes. The working directory stays as it is:
// libFuzzer writes its findings relative to it.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/files/dos_path.h"

using namespace pache::linux;

namespace {

struct Prefix {
  std::string directory;
  std::vector<std::string> driveRoots;  // real host folders of the drives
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
    for (const char* root : {"/drive_c", "/drive_d", "/zroot"}) {
      char resolved[PATH_MAX];
      made.driveRoots.push_back(realpath((d + root).c_str(), resolved));
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Prefix& prefix = TestPrefix();
  DosPaths paths(prefix.directory);
  HostPath out;
  PathLookup lookup = paths.Resolve(std::string_view(reinterpret_cast<const char*>(data), size), out);
  if (lookup != PathLookup::Found && lookup != PathLookup::LastMissing) return 0;
  std::string place = RealPlace(out.host);
  for (const std::string& root : prefix.driveRoots)
    if (place == root || place.starts_with(root + "/")) return 0;
  std::fprintf(stderr, "resolved outside every drive: %s\n", out.host.c_str());
  abort();
}
