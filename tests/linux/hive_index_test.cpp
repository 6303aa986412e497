// The hive's index of keys: what it finds, whether it was built for a walk
// that named its keys beforehand or for every key. Key lines are told from
// lines that merely begin with "[" as Wine reads them: hex data that goes
// on over the next line takes that line in, whatever it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/registry/hive_file.h"
#include "platform/linux/wine/codepage.h"
#include "platform/linux/wine/unicode.h"
#include "tests/linux/hive_generator.h"

namespace pache::linux {
namespace {

std::string Hive(const std::string& body) { return "WINE REGISTRY Version 2\n\n#arch=win32\n" + body; }

// A key's path in the form of a test: "A\B".
std::vector<std::u16string> Path(const std::u16string& text) { return SplitKeyPath(text); }

// What a lookup of `path` and its value `value` finds, in a line: "missing",
// or "found" and the value's data (or "no value"), and " link" for a link.
std::string Look(HiveFile& hive, const std::u16string& path, const std::u16string& value) {
  int key = hive.FindPath(Path(path));
  if (key == HiveFile::kNoKey) return "missing";
  std::string seen = "found";
  HiveValue found;
  if (hive.FindValue(key, value, found)) {
    std::u16string units = UnitsFromBytes(found.value.data);
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    seen += " " + Utf16ToUtf8(units);
  } else {
    seen += " no value";
  }
  if (hive.IsLink(key)) seen += " link";
  return seen;
}

struct Query {
  std::u16string path;
  std::u16string value;
  std::string expected;
};

struct Case {
  const char* what;
  std::string text;
  std::vector<Query> queries;
};

const Case kCases[] = {
    {"a line that hex data takes in is no key line",
     Hive("\n[A] 1\n\"Bin\"=hex:00,01,\\\n[A\\\\B] 2\n\"X\"=\"1\"\n"),
     {{u"A", u"X", "found 1"}, {u"A\\B", u"X", "missing"}}},
    {"...over several lines",
     Hive("\n[A] 1\n\"Bin\"=hex(3):00,01,\\\n  02,03,\\\n  04,05,\\\n  [A\\\\B] 2\n\"X\"=\"2\"\n"),
     {{u"A", u"X", "found 2"}, {u"A\\B", u"X", "missing"}}},
    {"...whose first line is itself taken in",
     Hive("\n[A] 1\n\"Bin\"=hex:00,\\\n\"Bin2\"=hex:01,\\\n[A\\\\B] 2\n\"X\"=\"3\"\n[A\\\\C] 3\n"),
     {{u"A\\B", u"X", "missing"}, {u"A\\C", u"X", "found no value"}, {u"A", u"X", "found 3"}}},
    {"a string that ends in a backslash takes nothing in",
     Hive("\n[A] 1\n\"S\"=\"a\\\n[A\\\\B] 2\n\"X\"=\"4\"\n"),
     {{u"A\\B", u"X", "found 4"}}},
    {"a bracket within a line, and indented key lines",
     Hive("\n[A] 1\n\"V\"=\"[A\\\\B] 5\"\n \t[A\\\\C] 2\n\"X\"=\"6\"\n"),
     {{u"A\\B", u"X", "missing"}, {u"A\\C", u"X", "found 6"}}},
    {"a key line without its bracket ends the block before it",
     Hive("\n[A] 1\n\"X\"=\"7\"\n[A\\\\Broken 2\n\"Y\"=\"8\"\n"),
     {{u"A", u"X", "found 7"}, {u"A", u"Y", "found no value"}, {u"A\\Broken", u"X", "missing"}}},
    {"keys that only deeper blocks make, in any case",
     Hive("\n[Software\\\\Maker\\\\Game\\\\Sub] 1\n\"X\"=\"9\"\n[SOFTWARE\\\\maker\\\\GAME] 2\n\"Y\"=\"10\"\n"),
     {{u"software\\MAKER", u"X", "found no value"}, {u"Software\\Maker\\Game", u"Y", "found 10"},
      {u"Software\\Maker\\Game\\Sub", u"X", "found 9"}}},
    {"one key in blocks apart, the last setting kept",
     Hive("\n[A\\\\B] 1\n\"X\"=\"11\"\n[A\\\\C] 2\n[a\\\\b] 3\n\"X\"=\"12\"\n"),
     {{u"A\\B", u"X", "found 12"}}},
    {"a component that repeats the last one's start but not its end",
     Hive("\n[Ab\\\\C] 1\n\"X\"=\"13\"\n[Ab\\x41\\\\D] 2\n\"X\"=\"14\"\n[Abc] 3\n\"X\"=\"15\"\n"),
     {{u"Ab\\C", u"X", "found 13"}, {u"AbA\\D", u"X", "found 14"}, {u"Abc", u"X", "found 15"}}},
    {"an escaped backslash separates",
     Hive("\n[Software\\\\Ma\\x5cker] 1\n\"X\"=\"16\"\n"),
     {{u"Software\\Ma\\ker", u"X", "found 16"}}},
    {"a link",
     Hive("\n[Software\\\\Link] 1\n#link\n\"SymbolicLinkValue\"=hex(6):41,00\n[Software\\\\Plain] 2\n"),
     {{u"Software\\Link", u"SymbolicLinkValue", "found A link"},
      {u"Software\\Plain", u"X", "found no value"}}},
};

TEST(HiveIndex, AWalkThatNamesItsKeysFindsWhatTheWholeIndexFinds) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const Query& q : c.queries) {
      HiveFile whole;
      whole.Parse(c.text);
      whole.KeyCount();  // every key
      EXPECT_EQ(Look(whole, q.path, q.value), q.expected) << Utf16ToUtf8(q.path);

      HiveFile reached;
      reached.Parse(c.text);
      reached.Reach(Path(q.path));
      EXPECT_EQ(Look(reached, q.path, q.value), q.expected) << Utf16ToUtf8(q.path) << ", reached";
    }
  }
}

TEST(HiveIndex, AKeyKeepsItsNumberWhenEveryKeyIsIndexedLater) {
  const std::string text = test::GenerateSystemHive(200000);
  HiveFile hive;
  hive.Parse(text);
  const std::vector<std::u16string> game = Path(u"Software\\Wow6432Node\\Sample\\Game");
  hive.Reach(game);
  int key = hive.FindPath(game);
  ASSERT_NE(key, HiveFile::kNoKey);
  // Another name: every key is indexed now.
  EXPECT_NE(hive.FindPath(Path(u"Software\\Vendor0001\\Product02\\Settings")), HiveFile::kNoKey);
  EXPECT_EQ(hive.FindPath(game), key);
  EXPECT_EQ(hive.PathOf(key), game);
  HiveValue found;
  EXPECT_TRUE(hive.FindValue(key, u"InstallDir", found));
}

// A new key block is found once it is in the text, however the index was
// made so far, and in a hive that held no key before too.
TEST(HiveIndex, AKeyMadeByAnEditIsFound) {
  const KeyTime time{1765400000, 0x1dc6b0000000000ull};
  const std::vector<std::u16string> made = Path(u"Software\\Maker");
  for (const std::string& text : {Hive(""), Hive("\n[Other] 1\n")}) {
    for (bool reached : {false, true}) {
      SCOPED_TRACE(std::string(reached ? "reached, " : "every key, ") + std::to_string(text.size()));
      HiveFile hive;
      hive.Parse(text);
      if (reached) {
        hive.Reach(made);
      } else {
        hive.KeyCount();
      }
      ASSERT_EQ(hive.FindPath(made), HiveFile::kNoKey);
      hive.Edit(hive.CreateKeyEdits(HiveFile::kRoot, made, time));
      EXPECT_NE(hive.FindPath(made), HiveFile::kNoKey) << hive.Content();
    }
  }
}

}  // namespace
}  // namespace pache::linux
