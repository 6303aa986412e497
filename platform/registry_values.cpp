/*
 * Applies NT's string-value rules on both sides: StoredSize decides how many bytes a write keeps,
 * HandOutValue copies a stored value into a caller's buffer or reports the size needed.
 */
#include "platform/registry_values.h"

#include <cstring>

#include "platform/win32.h"

namespace pache {

bool IsStringType(std::uint32_t type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::uint32_t StoredSize(std::uint32_t type, const std::uint8_t* data, std::uint32_t size) {
  // A REG_SZ "abc" given with size 3 and a zero at data[3] stores 4 bytes; the byte at data[size]
  // must be readable.
  if (IsStringType(type) && size > 0 && data[size - 1] != 0 && data[size] == 0) return size + 1;
  return size;
}

bool HandOutValue(std::string_view bytes, bool text, std::uint8_t* data, std::uint32_t* size) {
  auto length = static_cast<std::uint32_t>(bytes.size());
  if (data == nullptr) {
    if (size != nullptr) *size = length;
    return true;
  }
  if (length > *size) {
    *size = length;
    return false;
  }
  if (length > 0) {
    std::memcpy(data, bytes.data(), length);
    // The added zero is not counted in *size and is written only when the buffer has room for it.
    if (text && length < *size && data[length - 1] != 0) data[length] = 0;
  }
  *size = length;
  return true;
}

}  // namespace pache
