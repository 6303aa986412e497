// Linked as the release programs are (cmake/release.cmake): an exception
// thrown through a few frames is caught, which holds only when the
// unwinder finds the program's unwind tables (platform/linux/release).
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

[[gnu::noinline]] int Deep(int depth) {
  if (depth == 0) throw std::runtime_error("caught");
  return Deep(depth - 1) + 1;
}

}  // namespace

int main(int argc, char**) {
  try {
    return Deep(argc + 3);
  } catch (const std::exception& error) {
    std::puts(error.what());
  }
  try {
    std::string text;
    text.reserve(text.max_size() + 1);  // thrown inside the C++ runtime
  } catch (const std::length_error&) {
    std::puts("caught in the runtime");
    return 0;
  }
  return 1;
}
