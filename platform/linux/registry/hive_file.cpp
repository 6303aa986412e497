#include "platform/linux/registry/hive_file.h"

#include <algorithm>
#include <cstring>

#include "platform/linux/wine/unicode.h"

namespace pache::linux {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::uint64_t ChildHash(int parent, std::u16string_view name) {
  std::uint64_t hash = 14695981039346656037ull ^ (static_cast<std::uint64_t>(parent) * 0x9E3779B97F4A7C15ull);
  for (char16_t c : name) {
    hash ^= FoldUnit(c, CaseRule::Lower);
    hash *= 1099511628211ull;
  }
  return hash ^ (hash >> 31);
}

std::size_t LineEnd(const std::string& text, std::size_t pos) {
  const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
  return lf == nullptr ? text.size() : static_cast<const char*>(lf) - text.data();
}

// The bytes of a line without its trailing white space (CR included).
std::string_view TrimmedLine(const std::string& text, std::size_t from, std::size_t lineEnd) {
  while (lineEnd > from && IsSpace(text[lineEnd - 1])) --lineEnd;
  return std::string_view(text).substr(from, lineEnd - from);
}

}  // namespace

HiveFile::HiveFile() { Parse(std::string()); }

void HiveFile::ClearIndex() {
  keys_.assign(1, Key());
  names_.clear();
  blocks_.clear();
  slots_.assign(1024, 0);
}

void HiveFile::Parse(std::string content) {
  content_ = std::move(content);
  reach_.clear();
  scanned_ = false;
  complete_ = false;
  ClearIndex();
  ReadHeader();
}

void HiveFile::Edit(std::vector<HiveEdit> edits) {
  if (edits.empty()) return;
  std::stable_sort(edits.begin(), edits.end(),
                   [](const HiveEdit& a, const HiveEdit& b) { return a.offset < b.offset; });
  // The edits lie close together, in one key's blocks: rebuild the span
  // they cover and move the rest of the text once, in place.
  std::size_t first = edits.front().offset;
  std::size_t last = first;
  for (const HiveEdit& edit : edits) last = std::max(last, edit.offset + edit.length);
  std::string span;
  std::size_t pos = first;
  for (const HiveEdit& edit : edits) {
    span.append(content_, pos, edit.offset - pos);
    span += edit.text;
    pos = edit.offset + edit.length;
  }
  span.append(content_, pos, last - pos);
  content_.replace(first, last - first, span);

  bool newBlock = false;
  for (const HiveEdit& edit : edits)
    newBlock = newBlock || edit.text.find("\n[") != std::string::npos || edit.text.starts_with("[");
  // Edits within blocks: the index stays, its offsets move. Text inserted
  // where a block ends belongs to that block; text inserted where a body
  // starts belongs to the body.
  auto moved = [&](std::size_t position, bool bodyStart) {
    std::ptrdiff_t shift = 0;
    for (const HiveEdit& edit : edits) {
      bool after = edit.length > 0 ? position >= edit.offset + edit.length
                                   : (bodyStart ? position > edit.offset : position >= edit.offset);
      if (after) shift += static_cast<std::ptrdiff_t>(edit.text.size()) - static_cast<std::ptrdiff_t>(edit.length);
    }
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(position) + shift);
  };
  // A block inserted where the first key line stands (or, in a hive of no
  // keys, at its end) is the first key line now.
  firstKeyLine_ = moved(firstKeyLine_, true);
  if (newBlock) {
    // A new block: read the key lines again; the keys keep their numbers.
    if (scanned_ || complete_) IndexKeyLines();
    return;
  }
  for (Block& block : blocks_) {
    block.start = moved(block.start, false);
    block.bodyStart = moved(block.bodyStart, true);
    block.end = moved(block.end, false);
  }
}

int HiveFile::FindChild(int parent, std::u16string_view name, std::uint64_t hash) const {
  if (slots_.empty()) return kNoKey;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
    const Key& key = keys_[slots_[i] - 1];
    if (key.hash == hash && key.parent == parent && SameName(Name(slots_[i] - 1), name))
      return slots_[i] - 1;
  }
  return kNoKey;
}

void HiveFile::InsertSlot(int key) {
  std::size_t mask = slots_.size() - 1;
  std::size_t i = keys_[key].hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = key + 1;
}

int HiveFile::AddChild(int parent, std::u16string_view name) {
  std::uint64_t hash = ChildHash(parent, name);
  int found = FindChild(parent, name, hash);
  if (found != kNoKey) return found;
  Key key;
  key.parent = parent;
  key.hash = hash;
  key.nameAt = names_.size();
  key.nameLength = name.size();
  names_ += name;
  keys_.push_back(std::move(key));
  if (keys_.size() * 2 > slots_.size()) {
    slots_.assign(std::max<std::size_t>(1024, slots_.size() * 2), 0);
    for (std::size_t k = 1; k < keys_.size(); ++k) InsertSlot(static_cast<int>(k));
  } else {
    InsertSlot(static_cast<int>(keys_.size() - 1));
  }
  return static_cast<int>(keys_.size() - 1);
}

int HiveFile::Child(int key, std::u16string_view name) {
  if (!InReach(name)) Complete();
  return FindChild(key, name, ChildHash(key, name));
}

bool HiveFile::InReach(std::u16string_view name) const {
  if (complete_) return true;
  for (const std::u16string& reached : reach_)
    if (SameName(reached, name)) return true;
  return false;
}

void HiveFile::Reach(const std::vector<std::u16string>& names) {
  if (complete_) return;
  std::vector<std::u16string> more;
  for (const std::u16string& name : names)
    if (!InReach(name)) more.push_back(name);
  if (more.empty() && scanned_) return;
  // One look for the keys of one walk; a second walk that goes elsewhere
  // is better served by the whole index than by a scan each.
  if (scanned_) {
    Complete();
    return;
  }
  reach_ = std::move(more);
  scanned_ = true;
  IndexKeyLines();
}

void HiveFile::Complete() {
  if (complete_) return;
  complete_ = true;
  IndexKeyLines();
}

void HiveFile::Scanned() {
  if (!scanned_) Complete();
}

namespace {

// The escaped components of a key line's path, from after its "[" up to
// its closing "]": "\\\\" separates them, any other escape belongs to the
// component. False when the line has no closing bracket.
bool SplitRawPath(std::string_view line, std::vector<std::string_view>& components, std::size_t& close) {
  components.clear();
  std::size_t from = 0;
  for (std::size_t i = 0; i < line.size();) {
    char c = line[i];
    if (c == ']') {
      if (i > from) components.push_back(line.substr(from, i - from));
      close = i;
      return true;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '\\') {
      if (i > from) components.push_back(line.substr(from, i - from));
      i += 2;
      from = i;
    } else {
      i += 2;  // an escape: its digits, if any, are no separators
    }
  }
  return false;
}

// Whether a key name's bytes read as they stand: ASCII without escapes.
bool IsPlainAscii(std::string_view raw) {
  for (char c : raw)
    if (c == '\\' || static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Whether a value line holds hex data, whose lines a trailing backslash
// continues.
bool IsHexValueLine(std::string_view line) {
  std::size_t i = 0;
  if (line.empty()) return false;
  if (line[0] == '@') {
    i = 1;
  } else {
    for (i = 1; i < line.size() && line[i] != '"'; ++i)
      if (line[i] == '\\') ++i;
    ++i;
  }
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return false;
  ++i;
  while (i < line.size() && IsSpace(line[i])) ++i;
  return line.substr(i, 3) == "hex";
}

}  // namespace

template <class Visit>
void HiveFile::WalkLines(std::size_t pos, std::size_t end, Visit visit) const {
  const std::string& text = content_;
  while (pos < end) {
    std::size_t lineEnd = LineEnd(text, pos);
    std::size_t next = lineEnd < text.size() ? lineEnd + 1 : lineEnd;
    std::size_t p = pos;
    while (p < lineEnd && IsSpace(text[p])) ++p;
    if (!visit(pos, p, lineEnd)) return;
    if (IsHexStart(p, lineEnd)) {
      // Hex data going on over the next lines: none of them is a line of
      // its own.
      while (next < text.size()) {
        std::size_t end = LineEnd(text, next);
        bool more = TrimmedLine(text, next, end).ends_with('\\');
        next = end < text.size() ? end + 1 : end;
        if (!more) break;
      }
    }
    pos = next;
  }
}

bool HiveFile::IsHexStart(std::size_t first, std::size_t lineEnd) const {
  char c = first < lineEnd ? content_[first] : '\0';
  return (c == '"' || c == '@') && TrimmedLine(content_, first, lineEnd).ends_with('\\') &&
         IsHexValueLine(std::string_view(content_).substr(first, lineEnd - first));
}

void HiveFile::ReadHeader() {
  valid_ = false;
  win64_ = false;
  firstKeyLine_ = content_.size();
  const std::string& text = content_;
  std::size_t firstEnd = LineEnd(text, 0);
  std::string_view first(text.data(), firstEnd);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first != kHiveSignature) return;
  // Options before the first key line.
  bool refused = false;
  std::size_t keyLine = text.size();
  WalkLines(firstEnd < text.size() ? firstEnd + 1 : firstEnd, text.size(),
            [&](std::size_t start, std::size_t p, std::size_t lineEnd) {
              char c = p < lineEnd ? text[p] : '\0';
              if (c == '[') {
                keyLine = start;
                return false;
              }
              std::string_view option = TrimmedLine(text, p, lineEnd);
              if (c == '#' && option.substr(0, 6) == "#arch=") {
                if (option == "#arch=win64") win64_ = true;
                else if (option != "#arch=win32") refused = true;  // Wine refuses the whole file
              }
              return !refused;
            });
  if (refused) {
    win64_ = false;
    return;
  }
  valid_ = true;
  firstKeyLine_ = keyLine;
}

// A key line is a line whose first byte after white space is "[", unless
// it continues hex data: that is, unless one of the lines right before it
// that end in a backslash is a value line with hex data (whose
// continuation takes in each next line while they end in one, and the
// line after). Looked for by the "[" alone, so that the lines between key
// lines are not read one by one.
std::size_t HiveFile::FindKeyLine(std::size_t pos) const {
  const std::string& text = content_;
  while (pos < text.size()) {
    const void* found = std::memchr(text.data() + pos, '[', text.size() - pos);
    if (found == nullptr) return std::string::npos;
    std::size_t bracket = static_cast<const char*>(found) - text.data();
    pos = bracket + 1;
    std::size_t start = bracket;
    while (start > 0 && IsSpace(text[start - 1])) --start;
    if (start == 0 || text[start - 1] != '\n') continue;  // within a line, or the first
    bool continued = false;
    for (std::size_t lineEnd = start - 1; !continued && lineEnd > 0;) {
      std::size_t lineStart = lineEnd;
      while (lineStart > 0 && text[lineStart - 1] != '\n') --lineStart;
      if (lineStart == 0 || !TrimmedLine(text, lineStart, lineEnd).ends_with('\\')) break;
      std::size_t p = lineStart;
      while (p < lineEnd && IsSpace(text[p])) ++p;
      continued = IsHexStart(p, lineEnd);
      lineEnd = lineStart - 1;
    }
    if (!continued) return start;
  }
  return std::string::npos;
}

int HiveFile::AddComponent(int parent, std::string_view raw, std::u16string& name) {
  if (IsPlainAscii(raw)) {
    name.assign(raw.begin(), raw.end());  // nothing to unescape
  } else {
    std::string component(raw);
    component += ']';
    UnescapeText(component, ']', name);
  }
  // An escaped backslash (\x5c) separates too once unescaped. Keys beyond
  // the reach are not indexed.
  if (name.find(u'\\') == std::u16string::npos) {
    if (name.empty()) return parent;
    return InReach(name) ? AddChild(parent, name) : kNoKey;
  }
  int key = parent;
  for (const std::u16string& piece : SplitKeyPath(name))
    key = key != kNoKey && InReach(piece) ? AddChild(key, piece) : kNoKey;
  return key;
}

void HiveFile::IndexKeyLines() {
  const std::string& text = content_;
  if (!valid_) return;
  // The keys keep their numbers; their blocks are found again.
  blocks_.clear();
  for (Key& key : keys_) {
    key.firstBlock = key.lastBlock = -1;
    key.link = false;
  }
  if (complete_) {
    // Wine's blocks average a few hundred bytes.
    keys_.reserve(text.size() / 128);
    names_.reserve(text.size() / 16);
    blocks_.reserve(text.size() / 256);
  }
  // The options of the block that ends at `end`: "#link" makes its key a
  // link.
  auto endBlock = [&](int block, std::size_t end) {
    if (block < 0) return;
    blocks_[block].end = end;
    WalkLines(blocks_[block].bodyStart, end, [&](std::size_t, std::size_t p, std::size_t lineEnd) {
      if (p < lineEnd && text[p] == '#' && TrimmedLine(text, p, lineEnd) == "#link")
        keys_[blocks_[block].key].link = true;
      return true;
    });
  };

  int open = -1;  // the block whose end is the next key line
  // Blocks come in tree order, so a key line mostly repeats the start of
  // the previous one: components spelled the same are not read again, and
  // a line that goes on beyond the reach is left there.
  std::string_view previous;                 // the previous key line's path
  std::vector<std::string_view> components;  // its components, within it
  std::vector<int> keys;                     // their keys; kNoKey beyond the reach
  std::vector<std::string_view> rest;
  std::u16string name;
  for (std::size_t lineStart = FindKeyLine(firstKeyLine_), next = 0; lineStart != std::string::npos;
       lineStart = FindKeyLine(next)) {
    std::size_t lineEnd = LineEnd(text, lineStart);
    next = lineEnd < text.size() ? lineEnd + 1 : lineEnd;
    endBlock(open, lineStart);
    open = -1;
    std::size_t p = lineStart;
    while (text[p] != '[') ++p;
    std::string_view line = std::string_view(text).substr(p + 1, lineEnd - p - 1);
    // The components this line repeats: those whose bytes, and the
    // separator or bracket after them, are the same. Past one beyond the
    // reach nothing more is needed.
    std::size_t same = 0, resume = 0;
    bool closed = false;
    while (same < components.size() && (same == 0 || keys[same - 1] != kNoKey)) {
      std::size_t end = components[same].data() + components[same].size() - previous.data();
      std::size_t after = previous[end] == ']' ? end + 1 : end + 2;
      if (line.substr(resume, after - resume) != previous.substr(resume, after - resume)) break;
      closed = previous[end] == ']';
      resume = after;
      ++same;
    }
    int key = same > 0 ? keys[same - 1] : kRoot;
    if (key == kNoKey) continue;  // beyond the reach, and all below it
    std::size_t close = 0;
    if (!closed && !SplitRawPath(line.substr(resume), rest, close)) continue;
    if (closed) rest.clear();
    for (std::size_t i = 0; i < same; ++i)
      components[i] = line.substr(components[i].data() - previous.data(), components[i].size());
    components.resize(same);
    keys.resize(same);
    for (std::string_view raw : rest) {
      if (key != kNoKey) key = AddComponent(key, raw, name);
      components.push_back(raw);
      keys.push_back(key);
    }
    previous = line;
    if (key == kNoKey) continue;
    open = static_cast<int>(blocks_.size());
    blocks_.push_back(Block{lineStart, next, text.size(), -1, key});
    Key& owner = keys_[key];
    if (owner.lastBlock >= 0) blocks_[owner.lastBlock].next = open;
    else owner.firstBlock = open;
    owner.lastBlock = open;
  }
  endBlock(open, text.size());
}

template <class Visit>
void HiveFile::WalkValues(const Block& block, Visit visit) const {
  std::size_t pos = block.bodyStart;
  while (pos < block.end) {
    std::size_t lineEnd = std::min(LineEnd(content_, pos), block.end);
    std::size_t next = lineEnd < block.end ? lineEnd + 1 : block.end;
    std::size_t p = pos;
    while (p < lineEnd && IsSpace(content_[p])) ++p;
    if (p < lineEnd && (content_[p] == '"' || content_[p] == '@')) {
      HiveValue value;
      std::size_t consumed = 0;
      if (ParseValueLine(std::string_view(content_).substr(p, block.end - p), value.value, consumed)) {
        next = p + consumed;
        value.start = pos;
        value.end = next;
        visit(std::move(value), p);
      }
    }
    pos = next;
  }
}

bool HiveFile::FindValue(int key, std::u16string_view name, HiveValue& found) {
  Scanned();
  bool have = false;
  for (int blockIndex = keys_[key].firstBlock; blockIndex >= 0; blockIndex = blocks_[blockIndex].next) {
    WalkValues(blocks_[blockIndex], [&](HiveValue value, std::size_t) {
      // A line whose data does not parse leaves an earlier setting as it
      // was, and a value first seen there empty.
      if (SameName(value.value.name, name) && (value.value.dataValid || !have)) {
        found = std::move(value);
        have = true;
      }
    });
  }
  return have;
}

std::vector<std::u16string> HiveFile::PathOf(int key) const {
  std::vector<std::u16string> path;
  for (int k = key; k != kRoot && k != kNoKey; k = keys_[k].parent) path.emplace_back(Name(k));
  std::reverse(path.begin(), path.end());
  return path;
}

int HiveFile::FindPath(const std::vector<std::u16string>& path) {
  int key = kRoot;
  for (std::size_t i = 0; i < path.size() && key != kNoKey; ++i) key = Child(key, path[i]);
  return key;
}

std::vector<HiveEdit> HiveFile::TouchEdits(int key, const KeyTime& time) const {
  std::vector<HiveEdit> edits;
  std::string fileTime = FormatFileTime(time.fileTime);
  for (int blockIndex = keys_[key].firstBlock; blockIndex >= 0; blockIndex = blocks_[blockIndex].next) {
    const Block& block = blocks_[blockIndex];
    // The seconds after the key line's closing bracket.
    std::size_t p = block.start;
    while (content_[p] != '[') ++p;
    std::u16string ignored;
    std::size_t close = UnescapeText(
        std::string_view(content_).substr(p + 1, block.bodyStart - p - 1), ']', ignored);
    std::size_t digits = close == std::string_view::npos ? block.bodyStart : p + 1 + close + 1;
    while (digits < block.bodyStart && (content_[digits] == ' ' || content_[digits] == '\t')) ++digits;
    std::size_t digitsEnd = digits;
    while (digitsEnd < block.bodyStart && content_[digitsEnd] >= '0' && content_[digitsEnd] <= '9')
      ++digitsEnd;
    if (digitsEnd > digits)
      edits.push_back({digits, digitsEnd - digits, std::to_string(time.seconds)});
    // The #time= line, added when the block has none.
    bool haveTime = false;
    for (std::size_t pos = block.bodyStart; pos < block.end && !haveTime;) {
      std::size_t lineEnd = std::min(LineEnd(content_, pos), block.end);
      std::size_t q = pos;
      while (q < lineEnd && IsSpace(content_[q])) ++q;
      if (content_.compare(q, 6, "#time=") == 0) {
        std::string_view line = TrimmedLine(content_, q + 6, lineEnd);
        edits.push_back({q + 6, line.size(), fileTime});
        haveTime = true;
      }
      pos = lineEnd + 1;
    }
    if (!haveTime) {
      std::string line = "#time=" + fileTime + "\n";
      if (block.bodyStart == content_.size() && !content_.ends_with('\n')) line.insert(0, "\n");
      edits.push_back({block.bodyStart, 0, std::move(line)});
    }
  }
  return edits;
}

std::string HiveFile::NewBlock(const std::u16string* components, std::size_t count,
                               const KeyTime& time, const std::string& values) const {
  std::string block = content_.empty() || content_.ends_with('\n') ? "\n" : "\n\n";
  block += '[';
  block += FormatKeyPath(components, count);
  block += "] ";
  block += std::to_string(time.seconds);
  block += "\n#time=";
  block += FormatFileTime(time.fileTime);
  block += '\n';
  block += values;
  return block;
}

std::vector<HiveEdit> HiveFile::SetValueEdits(int key, std::u16string_view name, std::uint32_t type,
                                              std::string_view data, const KeyTime& time,
                                              bool& unchanged) {
  Scanned();
  unchanged = false;
  HiveValue existing;
  if (FindValue(key, name, existing)) {
    if (existing.value.dataValid && existing.value.type == type && existing.value.data == data) {
      unchanged = true;
      return {};
    }
    std::vector<HiveEdit> edits = TouchEdits(key, time);
    std::string line = FormatValueLine(existing.value.name, type, data);
    edits.push_back({existing.start, existing.end - existing.start, std::move(line)});
    return edits;
  }
  std::string line = FormatValueLine(name, type, data);
  if (keys_[key].firstBlock < 0) {
    // A key that exists only through deeper blocks gets a block of its own.
    std::vector<std::u16string> path = PathOf(key);
    return {{content_.size(), 0, NewBlock(path.data(), path.size(), time, line)}};
  }
  std::vector<HiveEdit> edits = TouchEdits(key, time);
  // After the last line of the key's last block that is not blank.
  const Block& block = blocks_[keys_[key].lastBlock];
  std::size_t insert = block.bodyStart;
  for (std::size_t pos = block.bodyStart; pos < block.end;) {
    std::size_t lineEnd = std::min(LineEnd(content_, pos), block.end);
    if (!TrimmedLine(content_, pos, lineEnd).empty())
      insert = lineEnd < content_.size() ? lineEnd + 1 : lineEnd;
    pos = lineEnd + 1;
  }
  // Hex data whose line ends in a continuation takes in the line after it,
  // whatever that holds, as Wine reads it: the new line then goes before
  // that value, so that neither changes the other.
  std::size_t lastValue = std::string::npos;
  std::size_t lastValueLine = 0;
  WalkValues(block, [&](HiveValue value, std::size_t at) {
    lastValue = at;
    lastValueLine = value.start;
  });
  if (lastValue != std::string::npos && lastValue < insert) {
    std::string joined = content_.substr(lastValue, insert - lastValue);
    if (!joined.ends_with('\n')) joined += '\n';
    joined += line;
    ParsedValue parsed;
    std::size_t consumed = 0;
    if (ParseValueLine(joined, parsed, consumed) && consumed > joined.size() - line.size())
      insert = lastValueLine;
  }
  if (insert == content_.size() && !content_.ends_with('\n')) line.insert(0, "\n");
  edits.push_back({insert, 0, std::move(line)});
  return edits;
}

std::vector<HiveEdit> HiveFile::CreateKeyEdits(int parent, const std::vector<std::u16string>& components,
                                               const KeyTime& time) {
  Scanned();
  std::vector<std::u16string> path = PathOf(parent);
  path.insert(path.end(), components.begin(), components.end());
  std::vector<HiveEdit> edits = TouchEdits(parent, time);
  edits.push_back({content_.size(), 0, NewBlock(path.data(), path.size(), time, std::string())});
  return edits;
}

}  // namespace pache::linux
