// The in-memory fake as the file cases look at it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tests/contract/file_system_cases.h"
#include "tests/fake/fake_file_system.h"

namespace pache::contract {

// Adapts a FakeFileSystem held by reference, so the fake must outlive this object; files() hands
// the cases the fake itself.
class FakeBackend : public Backend {
 public:
  explicit FakeBackend(FakeFileSystem& fake) : fake_(fake) {}

  FileSystem& files() override { return fake_; }
  std::optional<std::uint32_t> Attributes(const std::string& dos) override {
    std::uint32_t attributes = fake_.Attributes(dos);
    // kNoAttributes from the fake means the file is missing; the mask keeps only the compared
    // bits, so a plain file reads as 0.
    if (attributes == kNoAttributes) return std::nullopt;
    return attributes & kCompared;
  }
  std::optional<std::string> Content(const std::string& dos) override { return fake_.Content(dos); }
  std::uint64_t Time(const std::string& dos) override { return fake_.Time(dos); }

 private:
  FakeFileSystem& fake_;
};

}  // namespace pache::contract
