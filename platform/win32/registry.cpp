#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)
#include "platform/win32/registry.h"

namespace pache::win32 {

bool Win32Registry::OpenKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(ToHkey(root), subkey, 0, access, &opened) != ERROR_SUCCESS) return false;
  *key = FromHkey(opened);
  return true;
}

bool Win32Registry::CreateKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) {
  HKEY created = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(ToHkey(root), subkey, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                      access, nullptr, &created, &disposition) != ERROR_SUCCESS)
    return false;
  *key = FromHkey(created);
  return true;
}

// DWORD and std::uint32_t are both 32 bits here; the system writes type
// and size as the boundary describes them, on ERROR_MORE_DATA too.
static_assert(sizeof(DWORD) == sizeof(std::uint32_t));

bool Win32Registry::QueryValue(RegKey key, const char* name, std::uint32_t* type,
                               std::uint8_t* data, std::uint32_t* size) {
  return RegQueryValueExA(ToHkey(key), name, nullptr, reinterpret_cast<DWORD*>(type), data,
                          reinterpret_cast<DWORD*>(size)) == ERROR_SUCCESS;
}

bool Win32Registry::SetValue(RegKey key, const char* name, std::uint32_t type,
                             const std::uint8_t* data, std::uint32_t size) {
  return RegSetValueExA(ToHkey(key), name, 0, type, data, size) == ERROR_SUCCESS;
}

void Win32Registry::CloseKey(RegKey key) { RegCloseKey(ToHkey(key)); }

}  // namespace pache::win32
