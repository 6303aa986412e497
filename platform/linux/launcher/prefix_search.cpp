#include "platform/linux/launcher/prefix_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

#include "app/state.h"
#include "check/install_check.h"
#include "data/scrambled.h"
#include "platform/linux/files/regular_file.h"
#include "platform/linux/launcher/cause_lines.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/ui/headless/headless_window_system.h"

namespace pache::linux {

namespace {

namespace fs = std::filesystem;

bool IsPrefix(const std::string& folder) {
  struct stat status;
  return stat((folder + "/system.reg").c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The sub-folders of `parent`, by name, so that the order does not depend on
// the file system.
std::vector<std::string> SubFolders(const std::string& parent) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    std::error_code kind;
    if (entry.is_directory(kind)) found.push_back(entry.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Steam's list of its libraries is a few hundred bytes; anything near a
// megabyte in its place is no such list.
constexpr std::size_t kMaxVdfBytes = std::size_t{1} << 20;

// The Steam installations a user may have: the native one under its usual
// names, and Flatpak's.
std::vector<std::string> SteamRoots(const std::string& home) {
  return {home + "/.steam/steam", home + "/.steam/root", home + "/.local/share/Steam",
          home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam"};
}

class Collector {
 public:
  Collector(std::vector<PrefixCandidate>& out, std::vector<std::string>& searched)
      : out_(out), searched_(searched) {}

  void One(const std::string& folder, const std::string& place) {
    searched_.push_back(folder);
    Add(folder, place);
  }

  // Every sub-folder of `parent`, or its `inner` folder, that is a prefix.
  void Each(const std::string& parent, const std::string& inner, const std::string& place) {
    searched_.push_back(parent + "/*" + inner);
    for (const std::string& folder : SubFolders(parent)) Add(folder + inner, place);
  }

 private:
  void Add(const std::string& folder, const std::string& place) {
    if (!IsPrefix(folder)) return;
    std::error_code error;
    std::string real = fs::canonical(folder, error).string();
    if (error || !seen_.insert(real).second) return;
    out_.push_back({folder, place});
  }

  std::vector<PrefixCandidate>& out_;
  std::vector<std::string>& searched_;
  std::set<std::string> seen_;
};

}  // namespace

std::vector<std::string> SteamLibraryFolders(const std::string& vdfText) {
  // Lines such as:   "path"		"/home/me/.local/share/Steam"
  std::vector<std::string> folders;
  std::istringstream lines(vdfText);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t key = line.find("\"path\"");
    if (key == std::string::npos) continue;
    std::size_t open = line.find('"', key + 6);
    if (open == std::string::npos) continue;
    std::string value;
    std::size_t at = open + 1;
    for (; at < line.size() && line[at] != '"'; ++at) {
      // Steam escapes a backslash in its values as two.
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      value += line[at];
    }
    if (at < line.size() && !value.empty()) folders.push_back(value);
  }
  return folders;
}

std::vector<PrefixCandidate> ListPrefixCandidates(const std::string& home,
                                                  std::vector<std::string>& searched) {
  std::vector<PrefixCandidate> candidates;
  Collector collect(candidates, searched);
  collect.One(home + "/.wine", "~/.wine");
  collect.Each(home + "/Games", "", "Lutris's ~/Games");

  std::vector<std::string> libraries;
  for (const std::string& root : SteamRoots(home)) {
    std::string vdf = root + "/steamapps/libraryfolders.vdf";
    struct stat status;
    if (stat(vdf.c_str(), &status) != 0) continue;
    searched.push_back(vdf);
    libraries.push_back(root);
    std::string text;
    Failure why;
    if (!ReadRegularFile(vdf, kMaxVdfBytes, text, why)) {
      searched.back() += " (not read: " + DescribeFailure(why) + ")";
      continue;
    }
    for (const std::string& library : SteamLibraryFolders(text)) {
      // Steam writes each library's full path: a relative one names no
      // folder that can be known, least of all one below the patch folder.
      if (library.front() == '/') {
        libraries.push_back(library);
      } else {
        searched.push_back(vdf + " lists \"" + library + "\", which is no full path: not searched");
      }
    }
  }
  std::set<std::string> seenLibraries;
  for (const std::string& library : libraries) {
    std::error_code error;
    std::string real = fs::canonical(library, error).string();
    if (error || !seenLibraries.insert(real).second) continue;
    collect.Each(library + "/steamapps/compatdata", "/pfx", "Steam's compatdata");
  }

  collect.Each(home + "/.local/share/bottles/bottles", "", "Bottles");
  collect.Each(home + "/.var/app/com.usebottles.bottles/data/bottles/bottles", "", "Bottles");
  collect.Each(home + "/.PlayOnLinux/wineprefix", "", "PlayOnLinux");
  return candidates;
}

bool HoldsProduct(const std::string& prefix) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* boxes = open_memstream(&text, &size);
  if (boxes == nullptr) return false;
  bool holds = false;
  {
    FindingKind refusal = FindingKind::RunFinished;
    LinuxHooks hooks;
    hooks.findings = [&refusal](const Finding& finding, const Failure&) { refusal = finding.kind; };
    LinuxPlatform machine(
        prefix,
        std::make_unique<headless::HeadlessWindowSystem>(headless::HeadlessOptions::Quiet(boxes)),
        std::move(hooks));
    PatchSession session(machine.platform());
    // The check itself, which only reads: the product is there when it
    // passes, or refuses only for the version.
    holds = CheckInstallation(session) || refusal == FindingKind::SameVersion ||
            refusal == FindingKind::HigherVersion;
    ReleaseText(session, session.definitionText);
    ReleaseText(session, session.versionFile);
  }
  std::fclose(boxes);
  std::free(text);
  return holds;
}

}  // namespace pache::linux
