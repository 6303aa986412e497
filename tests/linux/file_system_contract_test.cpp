// The file cases of tests/contract/ run against the in-memory fake and
// against the host file system on a temporary prefix, so that the fake the
// unit tests trust cannot drift from the real thing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/files/dos_attributes.h"
#include "platform/linux/files/dos_path.h"
#include "platform/linux/files/file_system.h"
#include "tests/contract/file_system_cases.h"
#include "tests/fake/fake_file_system.h"
#include "tests/linux/temp_prefix.h"

namespace pache {
namespace {

using namespace contract;

class FakeBackend : public Backend {
 public:
  FileSystem& files() override { return fake_; }
  std::optional<std::uint32_t> Attributes(const std::string& dos) override {
    std::uint32_t attributes = fake_.Attributes(dos);
    if (attributes == kNoAttributes) return std::nullopt;
    return attributes & kCompared;
  }
  std::optional<std::string> Content(const std::string& dos) override { return fake_.Content(dos); }
  std::uint64_t Time(const std::string& dos) override { return fake_.Time(dos); }

 private:
  FakeFileSystem fake_;
};

class HostBackend : public Backend {
 public:
  FileSystem& files() override { return files_; }
  std::optional<std::uint32_t> Attributes(const std::string& dos) override {
    linux::HostPath path;
    std::uint32_t attributes = 0;
    if (paths_.Resolve(dos, path) != linux::PathLookup::Found ||
        !linux::ReadAttributes(path.host, path.name, attributes))
      return std::nullopt;
    return attributes & kCompared;
  }
  std::optional<std::string> Content(const std::string& dos) override {
    linux::HostPath path;
    struct stat info;
    if (paths_.Resolve(dos, path) != linux::PathLookup::Found || stat(path.host.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
      return std::nullopt;
    return test::ReadHostFile(path.host);
  }
  std::uint64_t Time(const std::string& dos) override {
    linux::HostPath path;
    struct stat info;
    if (paths_.Resolve(dos, path) != linux::PathLookup::Found || stat(path.host.c_str(), &info) != 0)
      return 0;
    return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  }

 private:
  test::TempPrefix prefix_;
  linux::LinuxFileSystem files_{prefix_.Directory()};
  linux::DosPaths paths_{prefix_.Directory()};
};

class FileSystemContract
    : public ::testing::TestWithParam<std::tuple<const char*, std::size_t>> {};

TEST_P(FileSystemContract, Holds) {
  auto [backendName, index] = GetParam();
  std::unique_ptr<Backend> backend;
  if (std::strcmp(backendName, "fake") == 0) {
    backend = std::make_unique<FakeBackend>();
  } else {
    backend = std::make_unique<HostBackend>();
  }
  ASSERT_TRUE(backend->files().CreateDirectory("C:\\Game"));
  kFileCases[index].run(*backend);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, FileSystemContract,
    ::testing::Combine(::testing::Values("fake", "host"),
                       ::testing::Range<std::size_t>(0, kFileCaseCount)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param)) + "_" + kFileCases[std::get<1>(info.param)].name;
    });

}  // namespace
}  // namespace pache
