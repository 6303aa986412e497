/*
 * Repeats, read-only, the lookup a 32-bit program would make of a registry value in a Wine prefix,
 * recording in a RegistryProbe the first step that fails. The steps go in order: prefix folder,
 * then the start hive, then the subkey walk through RegistryView (redirected when the prefix is
 * 64-bit), then the value and whether its hive can be written. DescribeProbe turns the record into
 * words.
 */
#include "platform/linux/launcher/registry_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/wine/codepage.h"
#include "platform/linux/registry/hive_text.h"
#include "platform/linux/registry/hive_disk.h"
#include "platform/linux/registry/registry_view.h"

namespace pache::linux {

namespace {

// Joins components with backslashes and converts to UTF-8, e.g. {u"Software", u"Wine"} gives
// "Software\Wine"; an empty list gives "".
std::string JoinedPath(const std::vector<std::u16string>& components) {
  std::u16string joined;
  for (const std::u16string& component : components) {
    if (!joined.empty()) joined += u'\\';
    joined += component;
  }
  return Utf16ToUtf8(joined);
}

bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// A null text converts as the empty string instead of being passed on.
std::u16string FromAnsi(const char* text) {
  std::u16string converted;
  AnsiToUtf16(text != nullptr ? text : "", converted);
  return converted;
}

}  // namespace

RegistryProbe ProbeRegistryValue(const std::string& prefixDirectory, RegKey root,
                                 const char* subkey, const char* valueName) {
  RegistryProbe probe;
  RootStart start;
  // A root with no start keeps the default outcome NoRoot, before the prefix is even checked.
  if (!RegistryView::RootStartOf(root, start)) return probe;
  if (!Exists(prefixDirectory)) {
    probe.outcome = ProbeOutcome::NoPrefix;
    return probe;
  }
  RegistryView view(prefixDirectory);
  // A start without a hive of its own is checked against the machine hive file.
  int hive = start.place.hive == kNoHive ? kMachineHive : start.place.hive;
  probe.hiveFile = view.HivePath(hive);
  if (!view.Hive(hive).Valid()) {
    // Tells a hive file that is present but unreadable from one that is absent.
    probe.outcome = Exists(probe.hiveFile) ? ProbeOutcome::BadHive : ProbeOutcome::NoHive;
    return probe;
  }
  std::u16string path = FromAnsi(subkey);
  // Dropping a leading backslash keeps the first component from being empty.
  if (!path.empty() && path[0] == u'\\') path.erase(0, 1);
  probe.redirected = view.Win64();
  WalkResult walk = view.Walk(start.place, start.base, SplitKeyPath(path), probe.redirected);
  // A walk that stops partway names the first missing component and, when it reached a stored key,
  // that key's path.
  if (!walk.found || !walk.missing.empty()) {
    probe.outcome = ProbeOutcome::KeyMissing;
    if (!walk.missing.empty()) probe.missing = Utf16ToUtf8(walk.missing.front());
    if (walk.found && walk.place.hive != kNoHive) {
      std::vector<std::u16string> reached = view.Hive(walk.place.hive).PathOf(walk.place.key);
      probe.storedKey = JoinedPath(reached);
    }
    return probe;
  }
  if (walk.place.hive != kNoHive) {
    HiveFile& found = view.Hive(walk.place.hive);
    // The walk may end in a hive other than the start's, so the file is taken again.
    probe.hiveFile = view.HivePath(walk.place.hive);
    probe.storedKey = JoinedPath(found.PathOf(walk.place.key));
    HiveValue value;
    if (!found.FindValue(walk.place.key, FromAnsi(valueName), value)) {
      probe.outcome = ProbeOutcome::ValueMissing;
      return probe;
    }
    // Readable only when the hive can also be written, since the key is opened with full access.
    probe.outcome = HiveWritable(probe.hiveFile) ? ProbeOutcome::Readable : ProbeOutcome::HiveReadOnly;
    return probe;
  }
  probe.outcome = ProbeOutcome::ValueMissing;  // HKEY_USERS itself holds no values
  return probe;
}

std::string DescribeProbe(const RegistryProbe& probe) {
  // With no slash, npos plus one is zero, so the whole path is kept.
  std::string hiveName = probe.hiveFile.substr(probe.hiveFile.find_last_of('/') + 1);
  switch (probe.outcome) {
    case ProbeOutcome::Readable:
      return "the value can be read";
    case ProbeOutcome::NoRoot:
      return "that root key is kept in no file of a prefix";
    case ProbeOutcome::NoPrefix:
      return "the prefix folder does not exist";
    case ProbeOutcome::NoHive:
      return hiveName + " does not exist";
    case ProbeOutcome::BadHive:
      return hiveName + " cannot be read or is no Wine registry file";
    case ProbeOutcome::KeyMissing:
      return "key not found" +
             (probe.storedKey.empty() ? std::string()
                                      : ": " + probe.storedKey + " in " + hiveName +
                                            " has no subkey " + probe.missing);
    case ProbeOutcome::ValueMissing:
      return "value not found in " + probe.storedKey + " of " + hiveName;
    case ProbeOutcome::HiveReadOnly:
      return hiveName + " is read-only, and the tool opens the key with full access";
  }
  return "";
}

std::string RootKeyName(RegKey root) {
  static constexpr const char* kNames[] = {
      "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
      "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
  // Indexes the table by offset from HKEY_CLASSES_ROOT; any other value, e.g. 42, gives "root 42".
  if (root >= HKEY_CLASSES_ROOT && root <= HKEY_DYN_DATA) return kNames[root - HKEY_CLASSES_ROOT];
  return "root " + std::to_string(root);
}

}  // namespace pache::linux
