// The registry of a Wine prefix: its hive files system.reg, user.reg and
// userdef.reg, read and rewritten as Wine reads and writes them, seen as a
// 32-bit program sees it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace pache::linux {

// Told when a wineserver turned up for the prefix during the run, at a hive
// write: `written` false when the hive was therefore left as it was, true
// when it had been replaced already (the server may then have loaded the
// old content, and its next save undoes the change).
using WineServerNotice = std::function<void(const std::string& hivePath,
                                            const std::string& serverFolder, bool written)>;

// The root key's name: "HKEY_LOCAL_MACHINE".
std::string RootKeyName(RegKey root);

// Each call that fails records why (failure.h): the key as it was asked
// for, the hive file, and what is missing or refused there.
class LinuxRegistry : public Registry {
 public:
  explicit LinuxRegistry(std::string prefixDirectory, WineServerNotice notice = {});
  ~LinuxRegistry() override;

  bool OpenKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) override;
  bool CreateKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) override;
  bool QueryValue(RegKey key, const char* name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override;
  bool SetValue(RegKey key, const char* name, std::uint32_t type, const std::uint8_t* data,
                std::uint32_t size) override;
  void CloseKey(RegKey key) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pache::linux
