// What a test's stand-in for standard output or error has received.
#pragma once

#include <cstdio>
#include <string>

namespace pache::test {

// Everything written to `stream` so far, from its start.
inline std::string Contents(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[256];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  return text;
}

}  // namespace pache::test
