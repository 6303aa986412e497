// Where a path lies against its folder once Windows has normalised both,
// and which names Windows takes for devices.
#include "data/dos_path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace pache {
namespace {

const char* PlaceName(PathPlace place) {
  switch (place) {
    case PathPlace::Inside: return "inside";
    case PathPlace::Outside: return "outside";
    case PathPlace::DeviceName: return "device";
    case PathPlace::Stream: return "stream";
  }
  return "?";
}

TEST(PlaceInFolder, NormalisesBothSidesByOneRule) {
  struct Case {
    const char* path;
    const char* folder;
    PathPlace place;
  } cases[] = {
      {"C:\\Game\\a.dat", "C:\\Game\\", PathPlace::Inside},
      {"C:\\Game\\", "C:\\Game\\", PathPlace::Inside},
      {"c:\\GAME\\data\\..\\a.dat", "C:\\Game\\", PathPlace::Inside},
      {"C:\\Game\\..\\Game2\\a", "C:\\Game\\", PathPlace::Outside},
      {"C:\\Game\\data\\..\\..\\a", "C:\\Game\\", PathPlace::Outside},
      {"D:\\Game\\a", "C:\\Game\\", PathPlace::Outside},
      {"C:\\Game\\x\\\x83\x5C", "C:\\Game\\", PathPlace::Inside},  // trail byte 0x5C
      {"C:\\Game\\a. . ", "C:\\Game\\", PathPlace::Inside},
      // A folder that ends in blanks or dots keeps them, as every path
      // joined to it does: Windows trims only the end of the whole text.
      {"C:\\Game \\a.dat", "C:\\Game \\", PathPlace::Inside},
      {"C:\\Game \\", "C:\\Game \\", PathPlace::Inside},
      {"C:\\Game \\..\\Game\\a.dat", "C:\\Game \\", PathPlace::Outside},
      {"C:\\Game..\\a.dat", "C:\\Game..\\", PathPlace::Inside},
      {"C:\\Game.\\a.dat", "C:\\Game\\", PathPlace::Inside},
      {"C:\\Game \\a.dat", "C:\\Game\\", PathPlace::Outside},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(PlaceName(PlaceInFolder(c.path, c.folder)), PlaceName(c.place))
        << c.path << " against " << c.folder;
  }
}

TEST(PlaceInFolder, NamesBelowTheFolderMustBePlainFileNames) {
  struct Case {
    const char* below;  // joined to C:\Game\ .
    PathPlace place;
  } cases[] = {
      {"CON", PathPlace::DeviceName},
      {"con.txt", PathPlace::DeviceName},
      {"data\\Aux.tar.gz", PathPlace::DeviceName},
      {"Com9.log", PathPlace::DeviceName},
      {"lpt1\\story.exe", PathPlace::DeviceName},
      {"PRN.", PathPlace::DeviceName},
      {"nul .dat", PathPlace::DeviceName},
      {"NUL  ", PathPlace::DeviceName},
      {"story.exe:hidden", PathPlace::Stream},
      {"data:x\\story.exe", PathPlace::Stream},
      {"COM10", PathPlace::Inside},
      {"COM0", PathPlace::Inside},
      {"LPT", PathPlace::Inside},
      {"console.txt", PathPlace::Inside},
      {"xcon", PathPlace::Inside},
      {" con", PathPlace::Inside},
      {"CON\x83\x40", PathPlace::Inside},  // a double-byte character after the name
      {"con\\..\\story.exe", PathPlace::Inside},
  };
  for (const Case& c : cases) {
    std::string path = std::string("C:\\Game\\") + c.below;
    EXPECT_STREQ(PlaceName(PlaceInFolder(path.c_str(), "C:\\Game\\")), PlaceName(c.place)) << path;
  }
  // The folder's own names are the machine's, not the line's.
  EXPECT_EQ(PlaceInFolder("C:\\aux\\COM1x\\a", "C:\\aux\\COM1x\\"), PathPlace::Inside);
  EXPECT_EQ(PlaceInFolder("C:\\aux\\a", "C:\\aux\\"), PathPlace::Inside);
}

TEST(IsDosDeviceName, HoldsForEverySpellingOfTheDevices) {
  for (const char* name : {"CON", "prn", "Aux", "nUL", "COM1", "com5", "COM9", "LPT1", "lpt9",
                           "aux.h", "con.", "CON .txt", "com1.a.b"}) {
    EXPECT_TRUE(IsDosDeviceName(std::string(name))) << name;
  }
  for (const char* name : {"", "CO", "CONN", "COM", "COM0", "COM10", "LPT0", "AUX1", "NULL",
                           ".con", "x.con", "CO N"}) {
    EXPECT_FALSE(IsDosDeviceName(std::string(name))) << name;
  }
  EXPECT_TRUE(IsDosDeviceName(std::u16string(u"Com7.txt")));
  EXPECT_FALSE(IsDosDeviceName(std::u16string(u"\uff23ON")));  // a full-width C
}

}  // namespace
}  // namespace pache
