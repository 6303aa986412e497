/*
 * Answers the file cases' questions about the host by resolving each DOS path through paths_ to a
 * host file and reading that file. A path that does not resolve, or whose host file cannot be
 * read, gives nullopt for attributes and content, and 0 for the time.
 */
#include "tests/linux/linux_backend.h"

#include <sys/stat.h>

#include "platform/linux/files/dos_attributes.h"

namespace pache::test {

std::optional<std::uint32_t> LinuxBackend::Attributes(const std::string& dos) {
  linux::HostPath path;
  std::uint32_t attributes = 0;
  if (paths_.Resolve(dos, path) != linux::PathLookup::Found ||
      !linux::ReadAttributes(path.host, path.name, attributes))
    return std::nullopt;
  // Masked to contract::kCompared, so bits outside it never take part in a comparison.
  return attributes & contract::kCompared;
}

std::optional<std::string> LinuxBackend::Content(const std::string& dos) {
  linux::HostPath path;
  struct stat info;
  if (paths_.Resolve(dos, path) != linux::PathLookup::Found || stat(path.host.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode))
    return std::nullopt;
  return ReadHostFile(path.host);
}

std::uint64_t LinuxBackend::Time(const std::string& dos) {
  linux::HostPath path;
  struct stat info;
  if (paths_.Resolve(dos, path) != linux::PathLookup::Found || stat(path.host.c_str(), &info) != 0)
    return 0;
  // Nanoseconds since the epoch: 5 s and 7 ns give 5000000007.
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
}

}  // namespace pache::test
