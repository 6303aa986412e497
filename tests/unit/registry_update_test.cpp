/*
 * Tests ApplyRegistrySection, which walks the lines between two <REG> markers in the session's
 * definition text. Each line that parses and names an existing value under a key that opens with
 * all access is rewritten as a REG_SZ string. LoadDefinition feeds the text through Scrambled and
 * LoadScrambledText, so the section is read from the session as in a patch run. Separate tests
 * cover ParseRegistryLine, which splits one line into root, subkey, value name and data, and
 * ExpandMacros, which drops the "%Dir" and "%CD" macros from the data.
 */
#include "apply/registry_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/scrambled.h"
#include "tests/unit/patch_machine.h"

namespace pache {
namespace {

using machine::Scrambled;

// Loads `text` as the definition text of `session`.
void LoadDefinition(FakePlatform& fake, PatchSession& session, const std::string& text) {
  fake.files.AddFile("C:\\patch\\PACH.suk", Scrambled(text));
  // An ASSERT in a void helper returns only from the helper, so the calling test keeps running
  // after a failed load.
  ASSERT_TRUE(LoadScrambledText(session, "C:\\patch\\PACH.suk"));
}

// Returns the exact stored bytes, including a trailing zero, or "(missing)" when the value is
// absent.
std::string Stored(const FakePlatform& fake, RegKey root, const char* subkey, const char* name) {
  auto value = fake.registry.Value(root, subkey, name);
  return value ? value->bytes : "(missing)";
}

// Only a line naming an existing value under an existing key that opens with all access is
// written. Lines naming a missing value, a missing key, a read-only key, or a key without full
// access are skipped. Malformed, over-long and bad-root lines are skipped, and so are lines after
// the closing marker. A blank line or a marker inside a line does not end the section.
TEST(ApplyRegistrySection, RewritesOnlyValuesThatExist) {
  FakePlatform fake;
  PatchSession session(fake.platform());
  FakeRegistry& registry = fake.registry;
  const RegKey hklm = HKEY_LOCAL_MACHINE;
  registry.AddString(hklm, "SOFTWARE\\S", "Version", "1.02");
  registry.AddString(hklm, "SOFTWARE\\S", "", "old default");
  registry.AddValue(hklm, "SOFTWARE\\S", "Number", REG_DWORD, std::string("\x05\0\0\0", 4));
  for (const char* name : {"Twice", "Macro", "Marker", "Empty"}) registry.AddString(hklm, "SOFTWARE\\S", name, "old");
  registry.AddString(HKEY_CURRENT_USER, "Software\\S", "Last-Path", "old");
  registry.AddKey(hklm, "SOFTWARE\\RO", KEY_READ);
  registry.AddString(hklm, "SOFTWARE\\RO", "Version", "ro");
  // Values may be set here, but the key is opened with all access, which
  // this user does not have (KEY_READ | KEY_WRITE, written out).
  registry.AddKey(hklm, "SOFTWARE\\W", 0x20019 | 0x20006);
  registry.AddString(hklm, "SOFTWARE\\W", "Version", "w");
  LoadDefinition(fake, session,
                 "<REG>\r\n"
                 "2SOFTWARE\\S-Version=1.03\r\n"
                 "2SOFTWARE\\S-Missing=x\r\n"
                 "2SOFTWARE\\Gone-Version=x\r\n"
                 "1Software\\S-Last-Path=C:\\a=b\r\n"
                 "2SOFTWARE\\S-=default%Dir%CD\r\n"
                 "2SOFTWARE\\S-Number=7\r\n"
                 "2SOFTWARE\\S-Twice=first\r\n"
                 "2SOFTWARE\\S-Twice=second\r\n"
                 "2SOFTWARE\\RO-Version=x\r\n"
                 "2SOFTWARE\\W-Version=x\r\n"
                 "2SOFTWARE\\S-Macro=%dir%cd%Di\r\n"
                 "2SOFTWARE\\S-Marker=has <REG> inside\r\n"
                 "2SOFTWARE\\S-Empty=\r\n"
                 "\r\n"
                 "2SOFTWARE\\S Version=no dash\r\n"
                 "2SOFTWARE\\S-Version no equals\r\n"
                 "9SOFTWARE\\S-Version=bad root\r\n"
                 "2SOFTWARE\\S-Version=" + std::string(600, 'x') + "\r\n"
                 "<REG>\r\n"
                 "2SOFTWARE\\S-Version=after the section\r\n");

  // The section returns true even though many of its lines were skipped.
  EXPECT_TRUE(ApplyRegistrySection(session));

  std::vector<std::string> written;
  // Collects the value names in write order, so skipped lines and duplicate writes both show up.
  for (const RegistryWrite& write : registry.writes()) written.push_back(write.name);
  // Nine writes in the order of the section: "Twice" is written twice, and the names of every
  // refused line are absent.
  EXPECT_EQ(written, (std::vector<std::string>{"Version", "Last-Path", "", "Number", "Twice", "Twice",
                                               "Macro", "Marker", "Empty"}));
  // Written without their zero, stored with the one that follows.
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\S", "Version"), std::string("1.03", 5));
  EXPECT_EQ(Stored(fake, HKEY_CURRENT_USER, "Software\\S", "Last-Path"), std::string("C:\\a=b", 7));
  // The empty value name is the key's default value. Its "%Dir%CD" macros were removed, leaving
  // "default".
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\S", ""), std::string("default", 8));
  // A DWORD value becomes a string: the write does not keep the old type.
  EXPECT_EQ(registry.Value(hklm, "SOFTWARE\\S", "Number")->type, REG_SZ);
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\S", "Number"), std::string("7", 2));
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\S", "Twice"), std::string("second", 7));
  // Macros are matched case-sensitively and only whole, so lowercase ones and the cut-off "%Di"
  // stay as written.
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\S", "Macro"), std::string("%dir%cd%Di", 11));
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\S", "Marker"), std::string("has <REG> inside", 17));
  // An empty text is stored as its one zero, never as no bytes at all.
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\S", "Empty"), std::string("", 1));
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\S", "Missing"), "(missing)");
  // A line for a missing key does not create the key.
  EXPECT_FALSE(registry.HasKey(hklm, "SOFTWARE\\Gone"));
  // Both keys keep their old values because neither can be opened with all access.
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\RO", "Version"), std::string("ro", 3));
  EXPECT_EQ(Stored(fake, hklm, "SOFTWARE\\W", "Version"), std::string("w", 2));
  // Every key is asked for all access (0xF003F), never for less.
  for (const RegistryOpen& open : registry.opens()) EXPECT_EQ(open.access, 0xF003Fu) << open.subkey;
  // Ensures the access check above ran over many opens and did not pass on an empty list.
  EXPECT_GT(registry.opens().size(), 10u);
  // Every key opened during the section was closed again.
  EXPECT_EQ(registry.OpenKeyCount(), 0);
}

// Without a closing marker, the section runs to the end of the text, including a last line without
// CR LF. Text with no <REG> at all, or only the marker with nothing after it, changes nothing, and
// each case still returns true.
TEST(ApplyRegistrySection, EndsWithTheTextWhenTheSectionIsNotClosed) {
  struct Case {
    const char* name;
    std::string text;
    std::string version;
  } cases[] = {
      {"no section", "TITOL=x\r\n2SOFTWARE\\S-Version=1.03\r\n", std::string("1.02", 5)},
      {"no closing line", "<REG>\r\n2SOFTWARE\\S-Version=1.03\r\n", std::string("1.03", 5)},
      {"last line without CR LF", "<REG>\r\n2SOFTWARE\\S-Version=1.03", std::string("1.03", 5)},
      {"marker at the very end", "<REG>", std::string("1.02", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fake registry and session, so writes from one case cannot carry into
    // the next.
    FakePlatform fake;
    PatchSession session(fake.platform());
    fake.registry.AddString(HKEY_LOCAL_MACHINE, "SOFTWARE\\S", "Version", "1.02");
    LoadDefinition(fake, session, c.text);
    EXPECT_TRUE(ApplyRegistrySection(session));
    EXPECT_EQ(Stored(fake, HKEY_LOCAL_MACHINE, "SOFTWARE\\S", "Version"), c.version);
  }
}

// The subkey stops at the first dash and the value name at the first '=' after that dash. The data
// runs up to the appended LF, so "Sample-Maker\\Story-Version" gives subkey "SOFTWARE\\Sample" and
// value name "Maker\\Story-Version". A line without '=' returns false but still fills the parts it
// found. A line without a dash puts all of it into the subkey.
TEST(ParseRegistryLine, SplitsAtTheFirstDashAndTheFirstEqualsAfterIt) {
  struct Case {
    const char* text;  // a line of the section with its LF appended
    bool whole;
    std::int32_t rootIndex;
    const char* subkey;
    const char* valueName;
    const char* data;
  } cases[] = {
      {"2SOFTWARE\\Sample\\Game-Version=1.02\n", true, 2, "SOFTWARE\\Sample\\Game", "Version", "1.02"},
      {"1Software\\Sample-Last-Path=C:\\a=b\n", true, 1, "Software\\Sample", "Last-Path", "C:\\a=b"},
      {"2SOFTWARE\\Sample-Maker\\Story-Version=1.03\n", true, 2, "SOFTWARE\\Sample",
       "Maker\\Story-Version", "1.03"},
      {"2Key-=default\n", true, 2, "Key", "", "default"},
      {"2Key-Empty=\n", true, 2, "Key", "Empty", ""},
      {"2K-V=a\nb\n", true, 2, "K", "V", "a\nb"},  // only the appended LF ends the data
      {"9Key-Name=x\n", true, 9, "Key", "Name", "x"},
      {"2Key-Name\n", false, 2, "Key", "Name", ""},
      {"2Key=Name\n", false, 2, "Key=Name", "", ""},
      {"\n", false, -1, "", "", ""},
  };
  for (const Case& c : cases) {
    // Preset to -1 so the "\n" case can show that a line with no root digit leaves rootIndex
    // untouched.
    std::int32_t rootIndex = -1;
    Text subkey, valueName, data;
    EXPECT_EQ(ParseRegistryLine('-', '=', c.text, rootIndex, subkey, valueName, data), c.whole)
        << c.text;
    EXPECT_EQ(rootIndex, c.rootIndex) << c.text;
    EXPECT_STREQ(subkey, c.subkey) << c.text;
    EXPECT_STREQ(valueName, c.valueName) << c.text;
    EXPECT_STREQ(data, c.data) << c.text;
  }
}

// "%Dir" and "%CD" are removed wherever they appear, even inside a word ("a%Dirb" gives "ab").
// Lowercase or cut-off forms are kept byte for byte, and an empty input gives an empty output.
TEST(ExpandMacros, RemovesBothMacrosAndNothingElse) {
  struct Case {
    const char* data;
    const char* expanded;
  } cases[] = {
      {"%Dir%CD", ""},
      {"C:\\%Dir\\save%CD.dat", "C:\\\\save.dat"},
      {"a%Dirb", "ab"},
      {"%dir%cd", "%dir%cd"},
      {"x%Di", "x%Di"},
      {"%C", "%C"},
      {"", ""},
  };
  for (const Case& c : cases) {
    Text out;
    EXPECT_TRUE(ExpandMacros(c.data, out)) << c.data;
    EXPECT_STREQ(out, c.expanded) << c.data;
  }
}

}  // namespace
}  // namespace pache
