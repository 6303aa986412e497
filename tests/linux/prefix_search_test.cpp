// Where the prefix search looks: Steam's list of libraries, and the
// folders that count as prefixes, each once.
#include "platform/linux/launcher/prefix_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/linux/temp_prefix.h"

namespace pache::linux {
namespace {

// Creates the missing parent folders before writing, so a system.reg can be placed at any depth
// under the temporary home.
void WriteWithFolders(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  test::WriteHostFile(path, content);
}

// The third library's path value has no closing quote and is left out of the expected list. The
// escaped backslash pair in the second comes out as one backslash. The "apps" and "label" entries
// give no paths.
TEST(SteamLibraryFolders, TakesEveryPathValueUnescaped) {
  const std::string vdf =
      "\"libraryfolders\"\n{\n"
      "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/me/.local/share/Steam\"\n"
      "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"0\"\n\t\t}\n\t}\n"
      "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/Steam \\\\ Library\"\n\t\t\"label\"\t\t\"\"\n\t}\n"
      "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"/cut/off\n}\n";
  EXPECT_EQ(SteamLibraryFolders(vdf),
            (std::vector<std::string>{"/home/me/.local/share/Steam", "/mnt/games/Steam \\ Library"}));
  // Empty input gives an empty list rather than a failure.
  EXPECT_TRUE(SteamLibraryFolders("").empty());
}

TEST(ListPrefixCandidates, FindsPrefixesOnceInTheOrderOfThePlaces) {
  test::TempPrefix home(false);
  const std::string& h = home.Directory();
  // A folder counts as a prefix by holding a system.reg that starts with the Wine registry header.
  // Games/b is written before Games/a, yet the expected list has a first, so the order comes from
  // the search and not from creation.
  for (const char* prefix : {"/.wine", "/Games/b", "/Games/a", "/.PlayOnLinux/wineprefix/p",
                             "/.local/share/bottles/bottles/x", "/lib/steamapps/compatdata/7/pfx"})
    WriteWithFolders(h + prefix + "/system.reg", "WINE REGISTRY Version 2\n");
  // A folder without system.reg must not be listed.
  test::MakeHostFolder(h + "/Games/notaprefix");
  // A link to a prefix already found is no second prefix.
  ASSERT_EQ(symlink((h + "/Games/a").c_str(), (h + "/Games/c").c_str()), 0);
  // The library list points at h/lib, which is how the compatdata prefix under /lib is reached.
  WriteWithFolders(h + "/.steam/steam/steamapps/libraryfolders.vdf",
                      "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + h + "/lib\"\n\t}\n}\n");

  std::vector<std::string> searched;
  std::vector<std::string> found;
  std::vector<std::string> places;
  for (const PrefixCandidate& candidate : ListPrefixCandidates(h, searched)) {
    // Strips the home folder, so the expectation does not depend on the temporary path.
    found.push_back(candidate.directory.substr(h.size()));
    places.push_back(candidate.place);
  }
  // Games/c, the link to Games/a, is absent: the linked prefix is listed once.
  EXPECT_EQ(found, (std::vector<std::string>{"/.wine", "/Games/a", "/Games/b",
                                             "/lib/steamapps/compatdata/7/pfx",
                                             "/.local/share/bottles/bottles/x",
                                             "/.PlayOnLinux/wineprefix/p"}));
  EXPECT_EQ(places, (std::vector<std::string>{"~/.wine", "Lutris's ~/Games", "Lutris's ~/Games",
                                              "Steam's compatdata", "Bottles", "PlayOnLinux"}));
  // Every place looked at is recorded in order, including places that were never created, such as
  // the second bottles folder under .var and compatdata under .steam.
  EXPECT_EQ(searched, (std::vector<std::string>{
                          h + "/.wine", h + "/Games/*",
                          h + "/.steam/steam/steamapps/libraryfolders.vdf",
                          h + "/.steam/steam/steamapps/compatdata/*/pfx",
                          h + "/lib/steamapps/compatdata/*/pfx",
                          h + "/.local/share/bottles/bottles/*",
                          h + "/.var/app/com.usebottles.bottles/data/bottles/bottles/*",
                          h + "/.PlayOnLinux/wineprefix/*"}));
}

}  // namespace
}  // namespace pache::linux
