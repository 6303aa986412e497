/*
 * Keeps an in-memory registry as a flat map of nodes, each keyed by its root's hex text followed
 * by case-folded subkey components. A node holds its path as spelled, the access it grants, and
 * its values keyed by folded name. Handles map to a node key plus the access that was asked for.
 * The test helpers build and read the tree without access checks or records. The Registry calls
 * pass the process gate first, then take the mutex and record each open and each write, including
 * the ones that fail.
 */
#include "tests/fake/fake_registry.h"

#include <cstdio>
#include <cstring>

#include "platform/registry_values.h"
#include "tests/fake/dos_path.h"
#include "tests/fake/fake_process.h"

namespace pache {

namespace {

constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
// Access bits that only choose a registry view; they ask for nothing.
constexpr std::uint32_t kViewBits = 0x0300;

// Only these five roots get a node. Any other predefined handle fails in KeyChain and NodeOf.
bool HasKeys(RegKey root) {
  return root == HKEY_CLASSES_ROOT || root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE ||
         root == HKEY_USERS || root == HKEY_CURRENT_CONFIG;
}

bool IsPredefined(RegKey key) { return key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA; }

// Eight uppercase hex digits of the handle value begin every key, so two roots never share keys.
// For example, a root whose value is 0x1A gives "0000001A".
std::string RootKey(RegKey root) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(root));
  return text;
}

constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;

// Whether a key whose user holds `granted` opens with `access`.
bool Grants(std::uint32_t granted, std::uint32_t access) {
  // Every requested bit must be granted, view bits excepted. Granted 0x0001 with access 0x0101
  // gives 0x0101 & ~0x0301 = 0, so it is granted. Access 0x0003 leaves 0x0002, so it is refused.
  return (access & ~(granted | kViewBits)) == 0;
}

}  // namespace

// Walks the whole predefined range and seeds a node only for the roots HasKeys accepts.
FakeRegistry::FakeRegistry(FakeProcess* process) : process_(process) {
  for (RegKey root = HKEY_CLASSES_ROOT; root <= HKEY_DYN_DATA; ++root) {
    if (HasKeys(root)) nodes_[RootKey(root)].path = RootKey(root);
  }
}

void FakeRegistry::Gate() const {
  // A standalone registry has no process, so its calls never block here.
  if (process_ != nullptr) process_->Gate();
}

bool FakeRegistry::KeyChain(RegKey root, const std::string& subkey,
                            std::vector<std::string>& keys,
                            std::vector<std::string>& spelled) const {
  // keys gets one lookup key per level from the root down to the leaf; spelled gets each component
  // as passed, so it holds one entry fewer than keys.
  if (!HasKeys(root)) return false;
  keys.assign(1, RootKey(root));
  spelled.clear();
  if (subkey.empty()) return true;
  std::vector<std::string> parts = SplitComponents(subkey, false);
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // "a\" is "a"
  for (const std::string& part : parts) {
    // An empty component other than the trailing one, such as one between two separators, fails
    // the whole chain.
    if (part.empty()) return false;
    keys.push_back(keys.back() + "\\" + FoldCase(part));
    spelled.push_back(part);
  }
  return true;
}

bool FakeRegistry::Make(RegKey root, const std::string& subkey, std::uint32_t leafGranted,
                        bool checkAccess, std::uint32_t access, std::string& key) {
  std::vector<std::string> keys, spelled;
  if (!KeyChain(root, subkey, keys, spelled)) return false;
  // existing ends at the deepest level that exists without a gap from the root. Index 0 always
  // exists, because the constructor seeded every root that KeyChain accepts.
  std::size_t existing = 0;
  while (existing + 1 < keys.size() && nodes_.count(keys[existing + 1]) != 0) ++existing;
  // An existing leaf is checked as an open would be. A missing leaf needs KEY_CREATE_SUB_KEY on
  // the deepest existing ancestor only.
  if (checkAccess) {
    bool leafExists = existing + 1 == keys.size();
    if (leafExists ? !Grants(nodes_[keys.back()].granted, access)
                   : (nodes_[keys[existing]].granted & KEY_CREATE_SUB_KEY) == 0) {
      return false;
    }
  }
  // Missing levels are made top down, each spelled from its parent's path, so a later spelling
  // never renames an existing node.
  for (std::size_t index = existing + 1; index < keys.size(); ++index) {
    nodes_[keys[index]].path = nodes_[keys[index - 1]].path + "\\" + spelled[index - 1];
  }
  // KEY_ALL_ACCESS leaves the grant as it stands, so AddValue and CreateKey never undo a
  // restriction set by AddKey.
  if (leafGranted != KEY_ALL_ACCESS) nodes_[keys.back()].granted = leafGranted;
  key = keys.back();
  return true;
}

RegKey FakeRegistry::NewHandle(const std::string& key, std::uint32_t access) {
  // Handles only count up and are never reused. Each one keeps the access asked for at open time.
  RegKey handle = nextHandle_++;
  open_[handle] = OpenedKey{key, access};
  return handle;
}

FakeRegistry::Node* FakeRegistry::NodeOf(RegKey key, std::uint32_t& access) {
  std::string name;
  if (IsPredefined(key)) {
    if (!HasKeys(key)) return nullptr;
    name = RootKey(key);
    access = KEY_ALL_ACCESS;
  } else {
    auto it = open_.find(key);
    if (it == open_.end()) return nullptr;
    name = it->second.key;
    access = it->second.access;
  }
  auto node = nodes_.find(name);
  if (node == nodes_.end()) return nullptr;
  // The access is narrowed to what the key grants now. For example, a key opened for QUERY and SET
  // whose grant is now QUERY alone acts as QUERY only.
  if (!Grants(node->second.granted, access)) access &= node->second.granted | kViewBits;
  return &node->second;
}

// -------------------------------------------------------------- helpers

bool FakeRegistry::AddKey(RegKey root, const std::string& subkey, std::uint32_t granted) {
  // Helpers skip the gate and the access check, and leave no record.
  std::lock_guard lock(mutex_);
  std::string key;
  return Make(root, subkey, granted, false, 0, key);
}

bool FakeRegistry::AddValue(RegKey root, const std::string& subkey, const std::string& name,
                            std::uint32_t type, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  std::string key;
  if (!Make(root, subkey, KEY_ALL_ACCESS, false, 0, key)) return false;
  // A value found by its folded name keeps the spelling of its latest write.
  nodes_[key].values[FoldCase(name)] = NamedValue{name, RegistryValue{type, bytes}};
  return true;
}

bool FakeRegistry::AddString(RegKey root, const std::string& subkey, const std::string& name,
                             const std::string& text) {
  // The stored REG_SZ bytes include the terminating NUL.
  return AddValue(root, subkey, name, REG_SZ, text + '\0');
}

bool FakeRegistry::HasKey(RegKey root, const std::string& subkey) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys, spelled;
  return KeyChain(root, subkey, keys, spelled) && nodes_.count(keys.back()) != 0;
}

std::optional<RegistryValue> FakeRegistry::Value(RegKey root, const std::string& subkey,
                                                 const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys, spelled;
  if (!KeyChain(root, subkey, keys, spelled)) return std::nullopt;
  auto node = nodes_.find(keys.back());
  if (node == nodes_.end()) return std::nullopt;
  auto value = node->second.values.find(FoldCase(name));
  if (value == node->second.values.end()) return std::nullopt;
  return value->second.value;
}

int FakeRegistry::OpenKeyCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(open_.size());
}

std::vector<RegistryOpen> FakeRegistry::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

std::vector<RegistryWrite> FakeRegistry::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

// ------------------------------------------------------------- Registry

bool FakeRegistry::OpenKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) {
  // Gate runs before the lock, so a thread stopped there never holds mutex_.
  Gate();
  std::lock_guard lock(mutex_);
  // Recorded before any check, so failed opens appear in opens() too.
  opens_.push_back({RegistryCall::OpenKey, subkey != nullptr ? subkey : "", access});
  if (key == nullptr) return false;
  std::vector<std::string> keys, spelled;
  if (!KeyChain(root, subkey != nullptr ? subkey : "", keys, spelled)) return false;
  auto node = nodes_.find(keys.back());
  // An open never creates a key. A missing key and a refused access fail alike.
  if (node == nodes_.end() || !Grants(node->second.granted, access)) return false;
  *key = NewHandle(keys.back(), access);
  return true;
}

bool FakeRegistry::CreateKey(RegKey root, const char* subkey, std::uint32_t access,
                             RegKey* key) {
  Gate();
  std::lock_guard lock(mutex_);
  opens_.push_back({RegistryCall::CreateKey, subkey != nullptr ? subkey : "", access});
  std::string made;
  if (key == nullptr ||
      !Make(root, subkey != nullptr ? subkey : "", KEY_ALL_ACCESS, true, access, made)) {
    return false;
  }
  *key = NewHandle(made, access);
  return true;
}

bool FakeRegistry::QueryValue(RegKey key, const char* name, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* size) {
  Gate();
  std::lock_guard lock(mutex_);
  std::uint32_t access = 0;
  Node* node = NodeOf(key, access);
  // The check uses the access as narrowed by NodeOf. A buffer passed without a size pointer is
  // refused before the lookup.
  if (node == nullptr || (access & KEY_QUERY_VALUE) == 0 || (data != nullptr && size == nullptr)) {
    return false;
  }
  auto found = node->values.find(FoldCase(name != nullptr ? name : ""));
  if (found == node->values.end()) return false;
  const RegistryValue& value = found->second.value;
  if (type != nullptr) *type = value.type;
  return HandOutValue(value.bytes, IsStringType(value.type), data, size);
}

bool FakeRegistry::SetValue(RegKey key, const char* name, std::uint32_t type,
                            const std::uint8_t* data, std::uint32_t size) {
  Gate();
  std::lock_guard lock(mutex_);
  std::uint32_t access = 0;
  Node* node = NodeOf(key, access);
  // Built up front so a failed write is recorded too: a bad handle leaves an empty path, and a
  // failure keeps empty bytes.
  RegistryWrite write{node != nullptr ? node->path : std::string(), name != nullptr ? name : "",
                      RegistryValue{type, {}}, false};
  // Null data is accepted only with a zero size.
  if (node != nullptr && (access & KEY_SET_VALUE) != 0 && (data != nullptr || size == 0)) {
    size = StoredSize(type, data, size);
    if (size > 0) write.value.bytes.assign(reinterpret_cast<const char*>(data), size);
    // Replaces any earlier value of that name, whatever its type.
    node->values[FoldCase(write.name)] = NamedValue{write.name, write.value};
    write.ok = true;
  }
  writes_.push_back(write);
  return write.ok;
}

void FakeRegistry::CloseKey(RegKey key) {
  // An unknown handle or a predefined root is simply not found; the call gives no result and
  // records nothing.
  Gate();
  std::lock_guard lock(mutex_);
  open_.erase(key);
}

}  // namespace pache
