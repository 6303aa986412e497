// The registry through the ANSI API (advapi32): every method is the one
// call its boundary comment names.
#pragma once

#include "platform/platform.h"

namespace pache::win32 {

class Win32Registry : public Registry {
 public:
  bool OpenKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) override;
  bool CreateKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) override;
  bool QueryValue(RegKey key, const char* name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override;
  bool SetValue(RegKey key, const char* name, std::uint32_t type, const std::uint8_t* data,
                std::uint32_t size) override;
  void CloseKey(RegKey key) override;
};

}  // namespace pache::win32
