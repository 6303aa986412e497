// The file cases of tests/contract/ against the Windows backend, under
// Wine on the prefix's drive C:, run as a user other than root (Wine run as
// root may write what is read-only).
#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/file_system.h"
#include "tests/contract/file_system_cases.h"
#include "tests/win32/wine_gap.h"

namespace pache::contract {
namespace {

// Rows that Wine 8 answers otherwise than Windows does.
// Wine keeps the hidden and system bits in the file's user.DOSATTRIB
// extended attribute and read-only as the lack of write permission: asked
// for read-only with hidden or system, it takes away the write permission
// first, and a user other than root may then no longer set the attribute.
constexpr const char* kReadOnlyHiddenGap =
    "SetFileAttributesA(READONLY | HIDDEN or SYSTEM) keeps only READONLY for a user who is not "
    "root, and CopyFileA gives such a copy only READONLY";
const WineGap kWineGaps[] = {
    {"CopyRefusesAndLeavesTheTarget",
     "CopyFileA overwrites a hidden target, which Windows refuses (and, for the read-only hidden "
     "target: the first gap)"},
    {"CopyCarriesContentTimeAndAttributes", kReadOnlyHiddenGap},
    {"SetAttributesBackToNormal", kReadOnlyHiddenGap},
};

class Win32Backend : public Backend {
 public:
  FileSystem& files() override { return files_; }
  std::optional<std::uint32_t> Attributes(const std::string& dos) override {
    DWORD attributes = GetFileAttributesA(dos.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return attributes & kCompared;
  }
  // Read with every sharing allowed, as a look from outside that the
  // program's own opens do not see.
  std::optional<std::string> Content(const std::string& dos) override {
    HANDLE file = CreateFileA(dos.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    bool ok = ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok) return std::nullopt;
    content.resize(read);
    return content;
  }
  std::uint64_t Time(const std::string& dos) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(dos.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
  }

 private:
  win32::Win32FileSystem files_;
};

// Removes a folder and everything in it, read-only files included.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

class Win32FileSystemContract : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Win32FileSystemContract, Holds) {
  const ContractCase& contractCase = kFileCases[GetParam()];
  RemoveTree("C:\\Game");
  Win32Backend backend;
  ASSERT_TRUE(backend.files().CreateDirectory("C:\\Game"));
  RunMarkingWineGap(FindWineGap(kWineGaps, contractCase.name), [&] { contractCase.run(backend); });
  RemoveTree("C:\\Game");
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32FileSystemContract,
                         ::testing::Range<std::size_t>(0, kFileCaseCount),
                         [](const auto& info) { return std::string(kFileCases[info.param].name); });

TEST(Win32FileSystemContract, RunsAsAUserWhoIsNotRoot) {
  // Under Wine as root a read-only file can be written: every read-only row
  // would pass or fail for the wrong reason.
  Win32Backend backend;
  RemoveTree("C:\\Game");
  ASSERT_TRUE(backend.files().CreateDirectory("C:\\Game"));
  Put(backend, "C:\\Game\\ro", "old", kRO);
  HANDLE file = CreateFileA("C:\\Game\\ro", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE) << "a read-only file opened for writing: run as root?";
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  RemoveTree("C:\\Game");
}

// A killed run's temporary files beside a file that a run writes go before
// it writes there; names that are not ours, and a folder, stay. The file
// written gets what CREATE_ALWAYS would give it: the attributes asked for,
// and archive (Wine shows archive on every file: there the check cannot
// tell).
TEST(Win32FileSystem, AKilledRunsTemporaryFilesGoWhenItsFolderIsWrittenAgain) {
  RemoveTree("C:\\Game");
  Win32Backend backend;
  ASSERT_TRUE(backend.files().CreateDirectory("C:\\Game"));
  auto plant = [](const char* name, DWORD attributes) {
    std::string path = std::string("C:\\Game\\") + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << name;
  };
  // A commit cut short leaves its file hidden, as the log is to be.
  const char* leftovers[] = {".pache-0A1B", ".pache-ffff"};
  const char* others[] = {".pache-12345", ".pache-XYZW", "pache-1234", ".pache-12", "CP_Data.suk"};
  plant(leftovers[0], FILE_ATTRIBUTE_NORMAL);
  plant(leftovers[1], FILE_ATTRIBUTE_HIDDEN);
  for (const char* name : others) plant(name, FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(CreateDirectoryA("C:\\Game\\.pache-0000", nullptr));

  FileHandle log = backend.files().CreateAlways("C:\\Game\\log", kH);
  ASSERT_NE(log, kNoFile);
  ASSERT_TRUE(backend.files().Write(log, "new", 3));
  ASSERT_TRUE(backend.files().Close(log));

  for (const char* name : leftovers) {
    EXPECT_FALSE(backend.Attributes(std::string("C:\\Game\\") + name)) << name;
  }
  for (const char* name : others) {
    EXPECT_TRUE(backend.Attributes(std::string("C:\\Game\\") + name)) << name;
  }
  EXPECT_EQ(backend.Attributes("C:\\Game\\.pache-0000").value_or(0) & kDir, kDir);
  EXPECT_EQ(backend.Content("C:\\Game\\log"), "new");
  EXPECT_EQ(GetFileAttributesA("C:\\Game\\log") & (kH | FILE_ATTRIBUTE_ARCHIVE),
            kH | FILE_ATTRIBUTE_ARCHIVE);
  // Only what the run itself left: nothing of ours stays.
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA("C:\\Game\\*", &entry);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int entries = 0;
  do {
    ++entries;
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  EXPECT_EQ(entries, 2 + 5 + 1 + 1);  // ".", "..", the others, the folder, the log
  RemoveTree("C:\\Game");
}

}  // namespace
}  // namespace pache::contract
