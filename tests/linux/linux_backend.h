// The Linux file system over a temporary prefix as the file cases look at
// it: what the DOS paths lead to on the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/files/dos_path.h"
#include "platform/linux/files/file_system.h"
#include "tests/contract/file_system_cases.h"
#include "tests/linux/temp_prefix.h"

namespace pache::test {

class LinuxBackend : public contract::Backend {
 public:
  FileSystem& files() override { return files_; }
  std::optional<std::uint32_t> Attributes(const std::string& dos) override;
  std::optional<std::string> Content(const std::string& dos) override;
  std::uint64_t Time(const std::string& dos) override;

  const TempPrefix& prefix() const { return prefix_; }

 private:
  TempPrefix prefix_;
  linux::LinuxFileSystem files_{prefix_.Directory()};
  linux::DosPaths paths_{prefix_.Directory()};
};

}  // namespace pache::test
