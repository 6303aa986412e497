// A hive file of arbitrary text: it is read, one value of one of its keys
// is set as the registry does it, and the result is read again. The value
// must read back as set, and every line that the change did not concern
// must stay byte for byte: only the key's own line (its seconds), its
// #time= line and the value's lines may differ.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/registry/hive_disk.h"
#include "platform/linux/registry/hive_file.h"
#include "platform/linux/registry/hive_text.h"
#include "platform/win32.h"
#include "tests/linux/hive_generator.h"

using namespace pache;
using namespace pache::linux;

namespace {

const char16_t kName[] = u"pache-fuzz";

const std::string& ScratchFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/pache-fuzz-hive-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    return std::string(pattern);
  }();
  return path;
}

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The key line up to the bracket that closes its name: what must not change.
std::string KeyPart(std::string_view line) {
  std::u16string name;
  std::size_t close = UnescapeText(line.substr(1), ']', name);
  return std::string(close == std::string::npos ? line : line.substr(0, close + 2));
}

[[noreturn]] void Fail(const char* what, const std::string& line) {
  std::fprintf(stderr, "%s: [%s]\n", what, line.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the key, the second the data's length; the rest
  // is the file.
  std::uint8_t pick = data[0];
  std::size_t length = data[1] % 64;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string& path = ScratchFile();
  WriteFile(path, text);
  HiveFile before;
  Failure ignored;
  LoadHiveFile(path, before, ignored);
  if (!before.Valid() || before.KeyCount() < 2) return 0;
  int key = 1 + static_cast<int>(pick % (before.KeyCount() - 1));
  std::vector<std::u16string> keyPath = before.PathOf(key);
  std::string value;
  for (std::size_t i = 0; i < length; ++i) value += static_cast<char>(i * 37 + pick);

  HiveValue previous;
  bool hadValue = before.FindValue(key, kName, previous);
  bool unchanged = false;
  KeyTime time{1765400000, 0x1dc6b0000000000ull};
  std::vector<HiveEdit> edits = before.SetValueEdits(key, kName, REG_BINARY, value, time, unchanged);
  if (unchanged) return 0;
  std::string old = before.Content();
  before.Edit(std::move(edits));
  std::string changed = before.Content();

  WriteFile(path, changed);
  HiveFile after;
  LoadHiveFile(path, after, ignored);
  if (!after.Valid()) Fail("the changed hive no longer reads", "");
  int found = after.FindPath(keyPath);
  HiveValue read;
  if (found == HiveFile::kNoKey) Fail("the key is gone", "");
  if (!after.FindValue(found, kName, read) || read.value.type != REG_BINARY || read.value.data != value)
    Fail("the value does not read back", "");

  // Lines that differ, less those that merely moved.
  std::map<std::string, int> balance;
  for (const std::string& line : test::HiveLines(old)) --balance[line];
  for (const std::string& line : test::HiveLines(changed)) ++balance[line];
  // The old value's lines, with whatever its continuations took in, go.
  if (hadValue)
    for (const std::string& line : test::HiveLines(old.substr(previous.start, previous.end - previous.start)))
      ++balance[line];
  // A key line may change its seconds only: what stands up to its
  // bracket goes out as often as it comes in, or comes in as a new block.
  std::map<std::string, int> keyLines;
  for (const auto& [line, count] : balance) {
    if (count == 0) continue;
    std::string_view view = line;
    // Lines are read after their leading white space, as the reader skips it.
    bool indented = view.starts_with("  ");
    while (!view.empty() && std::isspace(static_cast<unsigned char>(view.front()))) view.remove_prefix(1);
    std::string lower(view.substr(0, 13));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The value keeps the spelling its name had.
    bool ours = view.starts_with("#time=") || lower == "\"pache-fuzz\"=" ||
                (count > 0 && view.empty()) ||
                (indented && count > 0);
    if (view.starts_with("[")) {
      keyLines[KeyPart(view)] += count;
      ours = true;
    }
    if (!ours) Fail(count < 0 ? "a line the change did not concern was lost"
                              : "a line the change did not ask for appeared", line);
  }
  for (const auto& [keyPart, count] : keyLines)
    if (count < 0) Fail("a key line lost its name", keyPart);
  return 0;
}
