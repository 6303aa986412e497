// The registry calls that every Registry must answer alike: a table of
// call sequences, each written out as a trace, run against the in-memory
// fake and compared with the Linux host (tests/linux/) and with the
// Windows backend under Wine (tests/win32/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/fake/fake_registry.h"

namespace pache::contract {

// The product key the cases use, under HKEY_LOCAL_MACHINE.
inline constexpr const char* kGame = "SOFTWARE\\Maker\\Game";

// What a sequence of calls gave, written out for comparison.
class Trace {
 public:
  explicit Trace(Registry& registry) : registry_(registry) {}

  RegKey Open(RegKey root, const char* subkey, std::uint32_t access, bool create = false) {
    RegKey key = 0;
    bool ok = create ? registry_.CreateKey(root, subkey, access, &key)
                     : registry_.OpenKey(root, subkey, access, &key);
    text_ += std::string(create ? "create " : "open ") + subkey + (ok ? " ok\n" : " failed\n");
    return ok ? key : 0;
  }

  // Type and size are written out only where they are defined: after a
  // success, and after a read of a value that exists (the size it needs).
  // For a missing value they are not (NT zeroes them, the fake leaves them).
  void Query(RegKey key, const char* name, std::uint32_t bufferSize) {
    std::uint32_t type = 0xEEEE, size = 0xEEEE;
    bool probe = registry_.QueryValue(key, name, &type, nullptr, &size);
    char line[128];
    if (probe) {
      std::snprintf(line, sizeof line, "probe %s: 1 type %u size %u\n", name, type, size);
    } else {
      std::snprintf(line, sizeof line, "probe %s: 0\n", name);
    }
    text_ += line;
    std::uint8_t buffer[600];
    std::memset(buffer, 0xEE, sizeof buffer);
    type = 0xEEEE;
    size = bufferSize;
    bool read = registry_.QueryValue(key, name, &type, buffer, &size);
    if (probe) {
      std::snprintf(line, sizeof line, "read %s into %u: %d type %u size %u bytes", name, bufferSize, read,
                    type, size);
    } else {
      std::snprintf(line, sizeof line, "read %s into %u: %d bytes", name, bufferSize, read);
    }
    text_ += line;
    for (std::uint32_t i = 0; i < 12; ++i) {
      std::snprintf(line, sizeof line, " %02x", buffer[i]);
      text_ += line;
    }
    text_ += '\n';
  }

  void Set(RegKey key, const char* name, std::uint32_t type, const std::string& buffer, std::uint32_t count) {
    bool ok = registry_.SetValue(key, name, type, reinterpret_cast<const std::uint8_t*>(buffer.data()), count);
    text_ += std::string("set ") + name + (ok ? " ok\n" : " failed\n");
  }

  const std::string& Text() const { return text_; }

 private:
  Registry& registry_;
  std::string text_;
};

using Scenario = void (*)(Trace&);

struct RegistryCase {
  const char* name;
  Scenario run;
};

// Each case starts from the values FillFake gives the fake: under kGame a
// default value "main", "Version" "1.02" with its zero, "Raw" "1.02"
// without it, "Empty" of no bytes, "Number" the DWORD 0x102; and
// HKEY_CURRENT_USER\Software\Locked, which the user may only read, with
// "Data" "old".
extern const RegistryCase kRegistryCases[];
extern const std::size_t kRegistryCaseCount;
void FillFake(FakeRegistry& fake);

}  // namespace pache::contract
