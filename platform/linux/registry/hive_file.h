// The text of one hive file of a Wine prefix with an index of its key
// blocks. Only key lines are read for the index, and only when a key is
// first looked for; a key's values are read from its blocks when they are
// asked for, so that a hive of tens of megabytes loads quickly. A walk
// that names its keys beforehand (Reach) indexes only the keys it can
// meet. Changes are computed as edits of the text that leave every other
// byte in place. Nothing here touches a file: hive_disk.h reads and writes
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/registry/hive_text.h"

namespace pache::linux {

// Replace `length` bytes at `offset` by `text` (an insertion when length
// is 0).
struct HiveEdit {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string text;
};

// A value as found in a hive: its data and the lines it occupies.
struct HiveValue {
  ParsedValue value;
  std::size_t start = 0;  // first byte of its line
  std::size_t end = 0;    // after the LF of its last continuation line
};

class HiveFile {
 public:
  static constexpr int kRoot = 0;
  static constexpr int kNoKey = -1;

  HiveFile();

  // Takes the text of a hive file and reads its header; keys are indexed
  // when first looked for. A text that is not a hive leaves an empty hive
  // (its root alone) that Valid() refuses.
  void Parse(std::string content);
  // Tells the names of the keys that lookups are about to use: until a
  // name beyond them is asked for, only keys whose every component is
  // among them are indexed (one look at the key lines). A later call with
  // other names indexes every key. Lookups answer the same either way; a
  // key keeps its number.
  void Reach(const std::vector<std::u16string>& names);
  // Applies `edits` to the text held (in order of their offsets; edits at
  // one offset in the order given).
  void Edit(std::vector<HiveEdit> edits);

  const std::string& Content() const { return content_; }
  bool Valid() const { return valid_; }
  bool Win64() const { return win64_; }

  int Child(int key, std::u16string_view name);
  int Parent(int key) const { return keys_[key].parent; }
  std::u16string_view Name(int key) const {
    return std::u16string_view(names_).substr(keys_[key].nameAt, keys_[key].nameLength);
  }
  bool IsLink(int key) const { return keys_[key].link; }
  std::size_t KeyCount() {
    Complete();
    return keys_.size();
  }
  // The key's path below the root, each component spelled as first seen.
  std::vector<std::u16string> PathOf(int key) const;
  // The key at `path` below the root (any case), without following links.
  int FindPath(const std::vector<std::u16string>& path);

  // The value named `name` (any case), as the last line that sets it
  // leaves it. False when the key has no such value.
  bool FindValue(int key, std::u16string_view name, HiveValue& found);

  // The edits that give `key` the value `name` with `type` and `data`,
  // refreshing the key's time. `unchanged` is set, and no edit returned,
  // when the value already holds exactly that.
  std::vector<HiveEdit> SetValueEdits(int key, std::u16string_view name, std::uint32_t type,
                                      std::string_view data, const KeyTime& time,
                                      bool& unchanged);
  // The edits that create the keys `components` below `parent`, which
  // exists: one new block for the deepest, and a fresh time for `parent`.
  std::vector<HiveEdit> CreateKeyEdits(int parent, const std::vector<std::u16string>& components,
                                       const KeyTime& time);

 private:
  // A hive holds tens of thousands of keys: a key's name lies in names_
  // and its blocks form a chain, so that indexing allocates nothing per key.
  struct Key {
    int parent = kNoKey;
    std::uint64_t hash = 0;       // of the parent and the lower-case name
    std::size_t nameAt = 0;       // in names_, spelled as first seen
    std::size_t nameLength = 0;
    int firstBlock = -1;          // in file order, chained by Block::next
    int lastBlock = -1;
    bool link = false;
  };
  struct Block {
    std::size_t start = 0;      // the key line
    std::size_t bodyStart = 0;  // after the key line
    std::size_t end = 0;        // the next key line, or the end of the file
    int next = -1;              // the key's next block
    int key = kNoKey;
  };

  // Calls visit(value, offset of its name) for each value line of `block`
  // that parses, in file order, as the reader takes them.
  template <class Visit>
  void WalkValues(const Block& block, Visit visit) const;
  // Calls visit(line start, its first byte after white space, its end)
  // for each line from `pos` (a line start) to `end` that is a line of its
  // own, until visit answers false: the lines that continue a value's hex
  // data are taken with it, as Wine reads them.
  template <class Visit>
  void WalkLines(std::size_t pos, std::size_t end, Visit visit) const;
  // Whether the line from `first` to `lineEnd` begins hex data that goes on
  // over the next line.
  bool IsHexStart(std::size_t first, std::size_t lineEnd) const;
  // The start of the first key line at or after the line start `pos`;
  // npos when there is none.
  std::size_t FindKeyLine(std::size_t pos) const;
  void ReadHeader();
  void ClearIndex();
  bool InReach(std::u16string_view name) const;
  // Indexes every key, once.
  void Complete();
  // Indexes every key unless a walk has named its keys.
  void Scanned();
  // Finds the blocks of the key lines again, adding the keys in reach.
  void IndexKeyLines();
  // The key below `parent` that a key line's escaped component names;
  // kNoKey when it lies beyond the reach.
  int AddComponent(int parent, std::string_view raw, std::u16string& name);
  int AddChild(int parent, std::u16string_view name);
  int FindChild(int parent, std::u16string_view name, std::uint64_t hash) const;
  void InsertSlot(int key);
  std::vector<HiveEdit> TouchEdits(int key, const KeyTime& time) const;
  std::string NewBlock(const std::u16string* components, std::size_t count, const KeyTime& time,
                       const std::string& values) const;

  std::string content_;
  bool valid_ = false;
  bool win64_ = false;
  std::size_t firstKeyLine_ = 0;
  // The names that Reach was told, when it scanned; every name once
  // `complete_`.
  std::vector<std::u16string> reach_;
  bool scanned_ = false;
  bool complete_ = false;
  std::vector<Key> keys_;
  std::u16string names_;
  std::vector<Block> blocks_;
  // Keys by parent and name: an open-addressed table of key numbers + 1
  // (0: empty), its size a power of two. Hives hold hundreds of thousands
  // of keys; this keeps their index small and quick to build.
  std::vector<int> slots_;
};

}  // namespace pache::linux
