/*
 * Installs product 1.0 and a patch to 1.1 on a fresh machine through that machine's own file
 * system and registry, then runs the patch under a FaultyPlatform. A clean run comes first: it
 * must leave no damage and must rewrite the log, and it counts the calls of each kind. Each
 * counted call then fails alone in its own run on a newly installed machine. Damage accepts
 * exactly two end states for each target and for the log, requires the log to stay hidden, and
 * adds whatever the machine reports as left behind.
 */
#include "tests/contract/fault_sweep.h"

#include <gtest/gtest.h>

#include <optional>

namespace pache::contract {

namespace {

// The install log sits in the "an" folder under C:\Game and is seeded hidden, and Damage checks
// that bit after every run.
constexpr char kLog[] = "C:\\Game\\an\\CP_Data.suk";
constexpr char kKey[] = "SOFTWARE\\Maker\\Game";
const std::string kOldEntries = "C:\\Game\\a.dat\n\nC:\\Game\\b.dat\n\n";
// The old log is the two entries, each followed by a blank line, then "<END>" and 20 zero bytes:
// 30 + 7 + 20 = 57 bytes.
const std::string kOldLog = kOldEntries + "<END>\n\n" + std::string(20, '\0');

// Each byte b becomes 255 - b, so applying it twice gives the text back; the same function writes
// the scrambled definition and log and reads the log back.
std::string Scrambled(std::string text) {
  for (char& byte : text) byte = static_cast<char>(255 - static_cast<unsigned char>(byte));
  return text;
}

struct Target {
  // oldContent is null for a target that only the patch brings.
  const char* name;        // under C:\Game
  const char* oldContent;  // nullptr: the product has no such file yet
  const char* newContent;
};

// Two targets replace existing files; the third is new and lies in the data subfolder, which the
// patch must create.
const Target kTargets[] = {
    {"a.dat", "a 1.0", "a 1.1"},
    {"b.dat", "b 1.0", "b 1.1"},
    {"data\\c.dat", nullptr, "c 1.1"},
};

// The size includes the terminating zero. An ASSERT here returns only from this helper, so callers
// check HasFailure afterwards.
void SetString(Registry& registry, RegKey key, const char* name, const std::string& text) {
  ASSERT_TRUE(registry.SetValue(key, name, REG_SZ, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                static_cast<std::uint32_t>(text.size() + 1)))
      << name;
}

// The product 1.0 in C:\Game, the patch to 1.1 in C:\patch, put in place
// through the machine's own file system and registry.
std::unique_ptr<SweptMachine> Installed(const MachineMaker& make) {
  std::unique_ptr<SweptMachine> machine = make();
  Backend& files = machine->backend();
  // Parents come before children, because CreateDirectory makes one level at a time.
  for (const char* folder : {"C:\\patch", "C:\\patch\\data", "C:\\Game", "C:\\Game\\an"}) {
    EXPECT_TRUE(files.files().CreateDirectory(folder)) << folder;
  }
  std::string definition =
      "TITOL=Game\r\nVERSION=1.1\r\nVERSION_TXT=ver.txt\r\nDIR_REG=2SOFTWARE\\Maker\\Game-Dir\r\n"
      "<COPY>\r\ndata\r\n";
  for (const Target& target : kTargets) {
    // Each target adds a line naming the same relative path on both sides of "=".
    definition += std::string(target.name) + "=" + target.name + "\r\n";
    Put(files, std::string("C:\\patch\\") + target.name, target.newContent);
    if (target.oldContent != nullptr) Put(files, std::string("C:\\Game\\") + target.name, target.oldContent);
  }
  definition += "<COPY>\r\n<REG>\r\n2SOFTWARE\\Maker\\Game-Version=1.1\r\n<REG>\r\n";
  Put(files, "C:\\patch\\PACH.suk", Scrambled(definition));
  Put(files, "C:\\Game\\ver.txt", "Game\r\n1.0\r\n");
  // Seeded hidden, so a run that rewrites the log must keep the bit.
  Put(files, kLog, Scrambled(kOldLog), kH);

  Registry& registry = machine->registry();
  RegKey key = 0;
  // The key gets the install folder under "Dir" and version 1.0 under "Version", both with their
  // zeros.
  EXPECT_TRUE(registry.CreateKey(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS, &key));
  SetString(registry, key, "Dir", "C:\\Game");
  SetString(registry, key, "Version", "1.0");
  registry.CloseKey(key);
  return machine;
}

// What one run lost or left behind; empty when nothing.
std::string Damage(SweptMachine& machine) {
  Backend& files = machine.backend();
  std::string damage;
  std::string copied;  // the log entries the run may have added, in order
  for (const Target& target : kTargets) {
    std::string path = std::string("C:\\Game\\") + target.name;
    std::optional<std::string> content = files.Content(path);
    std::optional<std::string> old;
    if (target.oldContent != nullptr) old = target.oldContent;
    // A missing file is nullopt, and nullopt never equals the new text. A new target that is still
    // missing equals old, which is also nullopt, so it counts as untouched.
    if (content == target.newContent) {
      copied += path + "\n\n";
    } else if (content != old) {
      damage += path + " is neither old nor new: " + content.value_or("(missing)") + "; ";
    }
  }
  std::string log = Scrambled(files.Content(kLog).value_or("(missing)"));
  // The block holds one 256-byte step per line of the section.
  std::string newLog = kOldEntries + copied + "<END>\n\n";
  // With all three targets copied, copied is 15 + 15 + 20 = 50 bytes, so the text is 30 + 50 + 7 =
  // 87 bytes and is padded with 967 zeros to 30 + 1024 = 1054.
  newLog += std::string(kOldEntries.size() + 4 * 256 - newLog.size(), '\0');
  if (log != kOldLog && log != newLog) damage += "log is neither old nor complete: " + log + "; ";
  // A missing log gives nullopt, and any extra bit also fails this exact comparison.
  if (files.Attributes(kLog) != kH) damage += "log lost its hidden bit; ";
  return damage + machine.Leftovers();
}

}  // namespace

// Reads the counts that the platform's wrappers have kept, for every file call kind and for
// allocations.
CallCounts CountsOf(FaultyPlatform& platform) {
  CallCounts counts;
  for (int kind = 0; kind < kFileCallKinds; ++kind) {
    counts.files[kind] = platform.files.CallCount(static_cast<FileCall>(kind));
  }
  counts.allocations = platform.system.CallCount(SystemCall::Allocate);
  return counts;
}

void SweepFileCalls(const MachineMaker& make) {
  // Only these kinds are failed, although the counts cover every kind.
  const FileCall kinds[] = {FileCall::OpenForReading, FileCall::CreateAlways, FileCall::GetSize,
                            FileCall::ReadFromStart,  FileCall::Write,        FileCall::Close,
                            FileCall::CopyFile,       FileCall::FlushCopies,
                            FileCall::SetAttributes,  FileCall::CreateDirectory,
                            FileCall::GetFinalPath};
  std::unique_ptr<SweptMachine> clean = Installed(make);
  // Installed reports its failures through non-fatal checks, so they are caught here before
  // anything runs.
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the machine could not be set up";
  CallCounts counts = clean->Run([](FaultyPlatform&) {});
  ASSERT_EQ(Damage(*clean), "");
  for (const Target& target : kTargets) {
    ASSERT_EQ(clean->backend().Content(std::string("C:\\Game\\") + target.name), target.newContent);
  }
  // A clean run that left the log unchanged would make the log check in the faulted runs pass
  // trivially.
  ASSERT_NE(clean->backend().Content(kLog), Scrambled(kOldLog));

  int faults = 0;
  for (FileCall kind : kinds) {
    for (int nth = 1; nth <= counts.files[static_cast<int>(kind)]; ++nth) {
      SCOPED_TRACE(testing::Message() << "call kind " << static_cast<int>(kind) << ", nth " << nth);
      // A fresh machine for each fault, so the damage of one run cannot hide or cause the damage
      // of the next.
      std::unique_ptr<SweptMachine> machine = Installed(make);
      machine->Run([kind, nth](FaultyPlatform& platform) { platform.files.FailNth(kind, nth); });
      EXPECT_EQ(Damage(*machine), "");
      ++faults;
    }
  }
  // Guards against a clean run that made too few calls for the sweep to cover anything.
  EXPECT_GE(faults, 20);
  ::testing::Test::RecordProperty("faults", faults);
}

void SweepAllocations(const MachineMaker& make) {
  std::unique_ptr<SweptMachine> clean = Installed(make);
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the machine could not be set up";
  int count = clean->Run([](FaultyPlatform&) {}).allocations;
  // Fewer allocations than this would mean the count, not the run, is broken.
  ASSERT_GT(count, 3);
  ::testing::Test::RecordProperty("faults", count);
  for (int nth = 1; nth <= count; ++nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth);
    std::unique_ptr<SweptMachine> machine = Installed(make);
    machine->Run([nth](FaultyPlatform& platform) { platform.system.FailNth(SystemCall::Allocate, nth); });
    EXPECT_EQ(Damage(*machine), "");
  }
}

}  // namespace pache::contract
