// The file cases that every FileSystem must pass: run against the
// in-memory fake and the Linux host (tests/linux/) and against the Windows
// backend under Wine (tests/win32/). The cases speak only through the
// FileSystem interface, plus a look at attributes, content and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace pache::contract {

constexpr std::uint32_t kRO = FILE_ATTRIBUTE_READONLY;
constexpr std::uint32_t kH = FILE_ATTRIBUTE_HIDDEN;
constexpr std::uint32_t kS = FILE_ATTRIBUTE_SYSTEM;
constexpr std::uint32_t kDir = FILE_ATTRIBUTE_DIRECTORY;
constexpr std::uint32_t kNormal = FILE_ATTRIBUTE_NORMAL;
constexpr std::uint32_t kCompared = kRO | kH | kS | kDir;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual FileSystem& files() = 0;
  // The READONLY, HIDDEN, SYSTEM and DIRECTORY bits; nothing when missing.
  virtual std::optional<std::uint32_t> Attributes(const std::string& dos) = 0;
  virtual std::optional<std::string> Content(const std::string& dos) = 0;
  // The last-write time, comparable only within one backend.
  virtual std::uint64_t Time(const std::string& dos) = 0;
};

// Seeds a file through the interface itself: created, written, closed, then
// given its attributes.
void Put(Backend& b, const std::string& dos, const std::string& content,
         std::uint32_t attributes = kNormal);
std::optional<std::string> ReadAll(FileSystem& files, const char* dos);

struct ContractCase {
  const char* name;
  std::function<void(Backend&)> run;
};

// Every case starts with an empty folder C:\Game.
extern const ContractCase kFileCases[];
extern const std::size_t kFileCaseCount;

}  // namespace pache::contract
