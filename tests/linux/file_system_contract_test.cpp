// The file cases of tests/contract/ run against the in-memory fake and
// against the host file system on a temporary prefix, so that the fake the
// unit tests trust cannot drift from the real thing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/contract/fake_backend.h"
#include "tests/contract/file_system_cases.h"
#include "tests/fake/fake_file_system.h"
#include "tests/linux/linux_backend.h"

namespace pache {
namespace {

using namespace contract;

class FileSystemContract
    : public ::testing::TestWithParam<std::tuple<const char*, std::size_t>> {};

TEST_P(FileSystemContract, Holds) {
  auto [backendName, index] = GetParam();
  FakeFileSystem fake;
  std::unique_ptr<Backend> backend;
  if (std::strcmp(backendName, "fake") == 0) {
    backend = std::make_unique<FakeBackend>(fake);
  } else {
    backend = std::make_unique<test::LinuxBackend>();
  }
  ASSERT_TRUE(backend->files().CreateDirectory("C:\\Game"));
  kFileCases[index].run(*backend);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, FileSystemContract,
    ::testing::Combine(::testing::Values("fake", "linux"),
                       ::testing::Range<std::size_t>(0, kFileCaseCount)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param)) + "_" + kFileCases[std::get<1>(info.param)].name;
    });

}  // namespace
}  // namespace pache
