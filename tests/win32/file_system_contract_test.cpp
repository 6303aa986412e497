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

}  // namespace
}  // namespace pache::contract
