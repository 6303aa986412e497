// Handles, access rights and the ANSI forms of the registry calls, over the
// prefix's hives.
#include "platform/linux/registry/registry.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/wine/codepage.h"
#include "platform/registry_values.h"
#include "platform/linux/registry/hive_disk.h"
#include "platform/linux/registry/registry_view.h"
#include "platform/linux/wine/wine_server.h"

namespace pache::linux {

namespace {

constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
constexpr std::uint32_t KEY_WRITE = 0x20006;
constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr std::uint32_t MAXIMUM_ALLOWED = 0x02000000;
constexpr std::uint32_t GENERIC_ALL = 0x10000000;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000;
constexpr std::uint32_t GENERIC_READ = 0x80000000;
// Rights that change the key: KEY_SET_VALUE, KEY_CREATE_SUB_KEY,
// KEY_CREATE_LINK, DELETE, WRITE_DAC, WRITE_OWNER.
constexpr std::uint32_t kWriteRights = 0x0002 | 0x0004 | 0x0020 | 0x10000 | 0x40000 | 0x80000;

bool IsPredefined(RegKey key) { return key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA; }

// The rights a handle holds, generic rights mapped onto the key's own.
std::uint32_t Granted(std::uint32_t access, bool writable) {
  std::uint32_t granted = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (access & GENERIC_READ) granted |= KEY_READ;
  if (access & GENERIC_WRITE) granted |= KEY_WRITE;
  if (access & GENERIC_ALL) granted |= KEY_ALL_ACCESS;
  if (access & MAXIMUM_ALLOWED) granted |= writable ? KEY_ALL_ACCESS : KEY_READ;
  return granted;
}

std::u16string ToUtf16(std::string_view ansi) {
  std::u16string text;
  AnsiToUtf16(ansi, text);  // as Wine converts, whatever the bytes
  return text;
}

// A subkey text split into its components. The text is converted before
// it is split: a trail byte 0x5C of a double-byte character is no
// separator.
std::vector<std::u16string> SplitSubkey(const char* subkey) {
  if (subkey == nullptr) return {};
  return SplitKeyPath(ToUtf16(subkey));
}

// The key at `place` as its hive spells it: "Software\Sample".
std::string StoredKeyPath(RegistryView& view, const KeyPlace& place) {
  if (place.hive == kNoHive) return {};
  std::u16string joined;
  for (const std::u16string& component : view.Hive(place.hive).PathOf(place.key)) {
    if (!joined.empty()) joined += u'\\';
    joined += component;
  }
  return Utf16ToUtf8(joined);
}

}  // namespace

std::string RootKeyName(RegKey root) {
  static constexpr const char* kNames[] = {
      "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
      "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
  if (IsPredefined(root)) return kNames[root - HKEY_CLASSES_ROOT];
  return "key " + std::to_string(root);
}

struct LinuxRegistry::State {
  State(std::string prefix, WineServerNotice serverNotice)
      : view(std::move(prefix)), notice(std::move(serverNotice)) {}

  struct OpenedKey {
    int hive = kNoHive;
    std::vector<std::u16string> path;  // below the hive's root, links resolved
    std::uint32_t granted = 0;
    std::string name;  // as opened: the root's name and the subkey, ANSI
    bool redirected = false;
  };

  // The key `key` names, for what a failure tells.
  std::string KeyName(RegKey key) const {
    auto opened = keys.find(key);
    return opened != keys.end() ? opened->second.name : RootKeyName(key);
  }

  // Records why `call` failed on `key` (plus `subkey`); false, to be
  // returned.
  bool Refuse(const char* call, const std::string& key, Failure failure) {
    failure.subject = key;
    return RecordFailure(call, std::move(failure));
  }

  // The place of an open key or a predefined root, and the rights held.
  bool Locate(RegKey key, KeyPlace& place, std::uint32_t& granted, Failure& why) {
    if (IsPredefined(key)) {
      RootStart start;
      if (!RegistryView::RootStartOf(key, start)) {
        why = HostFailure(Cause::RootInNoFile);
        return false;
      }
      WalkResult walk = view.Walk(start.place, start.base, {}, false);
      if (!walk.found || !walk.missing.empty()) {
        why = Missing(walk, false);
        return false;
      }
      place = walk.place;
      granted = KEY_ALL_ACCESS;
      return true;
    }
    auto opened = keys.find(key);
    if (opened == keys.end()) {
      why = HostFailure(Cause::BadHandle);
      return false;
    }
    place.hive = opened->second.hive;
    place.key = HiveFile::kRoot;
    if (place.hive != kNoHive) {
      place.key = view.Hive(place.hive).FindPath(opened->second.path);
      if (place.key == HiveFile::kNoKey) {  // gone from the file meanwhile
        why = HostFailure(Cause::KeyGone, view.HivePath(place.hive));
        return false;
      }
    }
    granted = opened->second.granted;
    return true;
  }

  // The place of `key` in the hives as they are on disk now, when its
  // handle holds `right`.
  bool LocateWith(RegKey key, std::uint32_t right, KeyPlace& place, Failure& why) {
    view.Refresh();
    std::uint32_t granted = 0;
    if (!Locate(key, place, granted, why)) return false;
    if ((granted & right) != 0) return true;
    why = HostFailure(Cause::NoAccess);
    return false;
  }

  // Why a walk found no key: the hive it needed is no hive, or a key on
  // the way is missing.
  Failure Missing(const WalkResult& walk, bool redirected) {
    if (walk.found && walk.place.hive != kNoHive && !view.Hive(walk.place.hive).Valid())
      return view.HiveFailure(walk.place.hive);
    Failure failure = HostFailure(Cause::KeyMissing);
    failure.redirected = redirected;
    if (walk.found && walk.place.hive != kNoHive) {
      failure.hostPath = view.HivePath(walk.place.hive);
      failure.detail = StoredKeyPath(view, walk.place);
      if (!walk.missing.empty()) failure.missing = Utf16ToUtf8(walk.missing.front());
    }
    return failure;
  }

  bool Writable(int hive, Failure& why) {
    if (hive == kNoHive) {
      why = HostFailure(Cause::NoAccess);
      return false;
    }
    if (!view.Hive(hive).Valid()) {
      why = view.HiveFailure(hive);
      return false;
    }
    return HiveWritable(view.HivePath(hive), why);
  }

  // True (and the notice told) when a wineserver runs for the prefix now.
  bool ServerTurnedUp(const std::string& hivePath, bool written, Failure& why) {
    std::string server = RunningWineServerFolder(view.PrefixDirectory());
    if (server.empty()) return false;
    if (notice) notice(hivePath, server, written);
    why = HostFailure(Cause::WineServerRunning, hivePath);
    why.detail = server;
    return true;
  }

  // Writes the hive with `edits` applied, unless a wineserver runs for the
  // prefix: it would not see the change and would overwrite it. Asked again
  // once the file is in place, for a server that started meanwhile.
  bool Commit(int hiveId, std::vector<HiveEdit> edits, Failure& why) {
    HiveFile& hive = view.Hive(hiveId);
    std::string path = view.HivePath(hiveId);
    if (ServerTurnedUp(path, false, why)) return false;
    hive.Edit(std::move(edits));
    bool written = WriteHiveFile(path, hive.Content(), why);
    view.Saved(hiveId, written);
    Failure later;
    if (written) ServerTurnedUp(path, true, later);
    return written;
  }

  bool Open(RegKey root, const char* subkey, std::uint32_t access, RegKey* key, bool create) {
    const char* call = create ? "RegCreateKeyEx" : "RegOpenKeyEx";
    std::string name = KeyName(root);
    if (subkey != nullptr && *subkey != '\0') name += std::string("\\") + subkey;
    Failure why;
    if (key == nullptr) return Refuse(call, name, HostFailure(Cause::BadHandle));
    view.Refresh();
    KeyPlace start;
    std::vector<std::u16string> base;
    if (IsPredefined(root)) {
      RootStart rootStart;
      if (!RegistryView::RootStartOf(root, rootStart))
        return Refuse(call, name, HostFailure(Cause::RootInNoFile));
      if (subkey == nullptr || *subkey == '\0') {
        *key = root;
        return true;
      }
      // Only HKEY_CLASSES_ROOT takes a leading backslash; a path from
      // any other root must be relative.
      if (*subkey == '\\') {
        if (root != HKEY_CLASSES_ROOT) return Refuse(call, name, HostFailure(Cause::LeadingBackslash));
        ++subkey;
      }
      start = rootStart.place;
      base = std::move(rootStart.base);
    } else {
      std::uint32_t ignored;
      if (!Locate(root, start, ignored, why)) return Refuse(call, name, why);
      if (subkey != nullptr && *subkey == '\\')
        return Refuse(call, name, HostFailure(Cause::LeadingBackslash));
    }
    bool redirect = view.Win64() && (access & KEY_WOW64_64KEY) == 0;
    WalkResult walk = view.Walk(start, base, SplitSubkey(subkey), redirect);
    if (!walk.found || (!walk.missing.empty() && !create))
      return Refuse(call, name, Missing(walk, redirect));
    KeyPlace place = walk.place;
    if (!walk.missing.empty()) {
      if (!Writable(place.hive, why)) return Refuse(call, name, why);
      HiveFile& hive = view.Hive(place.hive);
      std::vector<std::u16string> path = hive.PathOf(place.key);
      path.insert(path.end(), walk.missing.begin(), walk.missing.end());
      if (!Commit(place.hive, hive.CreateKeyEdits(place.key, walk.missing, CurrentKeyTime()), why))
        return Refuse(call, name, why);
      place.key = view.Hive(place.hive).FindPath(path);
      if (place.key == HiveFile::kNoKey)
        return Refuse(call, name, HostFailure(Cause::KeyGone, view.HivePath(place.hive)));
    }
    bool writable = Writable(place.hive, why);
    std::uint32_t granted = Granted(access, writable);
    // A hive the user may not write is a key that refuses write access.
    if ((granted & kWriteRights) != 0 && !writable && place.hive != kNoHive) {
      why.redirected = redirect;
      return Refuse(call, name, why);
    }
    OpenedKey opened;
    opened.hive = place.hive;
    if (place.hive != kNoHive) opened.path = view.Hive(place.hive).PathOf(place.key);
    opened.granted = granted;
    opened.name = name;
    opened.redirected = redirect;
    RegKey handle = next++;
    keys.emplace(handle, std::move(opened));
    *key = handle;
    return true;
  }

  RegistryView view;
  WineServerNotice notice;
  std::unordered_map<RegKey, OpenedKey> keys;
  RegKey next = 1;
};

LinuxRegistry::LinuxRegistry(std::string prefixDirectory, WineServerNotice notice)
    : state_(std::make_unique<State>(std::move(prefixDirectory), std::move(notice))) {}
LinuxRegistry::~LinuxRegistry() = default;

bool LinuxRegistry::OpenKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) {
  return state_->Open(root, subkey, access, key, false);
}

bool LinuxRegistry::CreateKey(RegKey root, const char* subkey, std::uint32_t access, RegKey* key) {
  return state_->Open(root, subkey, access, key, true);
}

bool LinuxRegistry::QueryValue(RegKey key, const char* name, std::uint32_t* type, std::uint8_t* data,
                               std::uint32_t* size) {
  State& state = *state_;
  const std::string valueName = name != nullptr ? name : "";
  auto refuse = [&](Failure why) {
    why.value = valueName;
    return state.Refuse("RegQueryValueEx", state.KeyName(key), std::move(why));
  };
  if (data != nullptr && size == nullptr) return refuse(HostFailure(Cause::BadHandle));
  KeyPlace place;
  Failure why;
  if (!state.LocateWith(key, KEY_QUERY_VALUE, place, why)) return refuse(why);
  HiveValue found;
  if (place.hive == kNoHive ||  // HKEY_USERS itself holds no values
      !state.view.Hive(place.hive).FindValue(place.key, ToUtf16(valueName), found)) {
    why = HostFailure(Cause::ValueMissing, state.view.HivePath(place.hive));
    why.detail = StoredKeyPath(state.view, place);
    auto opened = state.keys.find(key);
    why.redirected = opened != state.keys.end() && opened->second.redirected;
    return refuse(why);
  }
  const ParsedValue& value = found.value;
  bool text = IsStringType(value.type);
  std::string converted;
  // Strings come back in the ANSI code page, every zero unit included.
  if (text) Utf16ToAnsi(UnitsFromBytes(value.data), converted);
  if (type != nullptr) *type = value.type;
  if (HandOutValue(text ? converted : value.data, text, data, size)) return true;
  why = HostFailure(Cause::BufferTooSmall, state.view.HivePath(place.hive));
  why.detail = std::to_string(size != nullptr ? *size : 0);
  return refuse(why);
}

bool LinuxRegistry::SetValue(RegKey key, const char* name, std::uint32_t type, const std::uint8_t* data,
                             std::uint32_t size) {
  State& state = *state_;
  const std::string valueName = name != nullptr ? name : "";
  auto refuse = [&](Failure why) {
    why.value = valueName;
    return state.Refuse("RegSetValueEx", state.KeyName(key), std::move(why));
  };
  if (data == nullptr && size > 0) return refuse(HostFailure(Cause::BadHandle));
  KeyPlace place;
  Failure why;
  if (!state.LocateWith(key, KEY_SET_VALUE, place, why)) return refuse(why);
  if (!state.Writable(place.hive, why)) return refuse(why);
  std::string stored;
  if (IsStringType(type)) {
    size = StoredSize(type, data, size);
    stored = BytesFromUnits(ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
  } else if (size > 0) {
    stored.assign(reinterpret_cast<const char*>(data), size);
  }
  bool unchanged = false;
  std::vector<HiveEdit> edits = state.view.Hive(place.hive).SetValueEdits(
      place.key, ToUtf16(valueName), type, stored, CurrentKeyTime(), unchanged);
  if (unchanged) return true;  // as Wine: the same data writes nothing
  if (!state.Commit(place.hive, edits, why)) return refuse(why);
  return true;
}

void LinuxRegistry::CloseKey(RegKey key) {
  if (!IsPredefined(key)) state_->keys.erase(key);
}

}  // namespace pache::linux
