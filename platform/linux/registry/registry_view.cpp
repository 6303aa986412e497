/*
 * Maps the predefined roots onto the prefix's three hive files, loads each hive on first use and
 * reloads it when its file's stamp changes, and walks key paths through those hives. A walk starts
 * from RootStartOf's place and base components, follows symbolic link keys up to a fixed depth,
 * and in a 64-bit prefix steps into Wow6432Node children below the base. Refresh is meant to come
 * before a walk so that it does not see a stale hive, and Saved after each write so that the stamp
 * or the content matches the file again.
 */
#include "platform/linux/registry/registry_view.h"

#include <sys/stat.h>

#include <utility>

#include "platform/linux/wine/codepage.h"
#include "platform/win32.h"

namespace pache::linux {

namespace {

constexpr std::u16string_view kWow6432Node = u"Wow6432Node";
constexpr std::u16string_view kCurrentUserSid = u"S-1-5-21-0-0-0-1000";
constexpr std::uint32_t REG_LINK = 6;
// Bounds chains of link keys: a link that points back at itself fails once the depth reaches 16
// instead of recursing without end.
constexpr int kMaxLinkDepth = 16;

// The hive under HKEY_USERS that a component names.
int UserBranch(std::u16string_view name) {
  // Any other branch name gives kNoHive, which makes WalkFrom end with found false.
  if (SameName(name, u".Default")) return kDefaultUserHive;
  if (SameName(name, kCurrentUserSid)) return kUserHive;
  return kNoHive;
}

}  // namespace

RegistryView::RegistryView(std::string prefixDirectory) : prefixDirectory_(std::move(prefixDirectory)) {}

std::string RegistryView::HivePath(int hive) const {
  static constexpr const char* kFiles[kHiveCount] = {"system.reg", "user.reg", "userdef.reg"};
  // Without a prefix (none could be chosen) there is no registry at all.
  if (prefixDirectory_.empty()) return {};
  // `hive` indexes kFiles directly, so it must be one of the three hive ids.
  return prefixDirectory_ + "/" + kFiles[hive];
}

HiveFile& RegistryView::Hive(int hive) {
  if (!loaded_[hive] && !prefixDirectory_.empty()) {
    std::string path = HivePath(hive);
    // The stamp is taken before the load, so a change written between the two reads as a different
    // stamp at the next Refresh and causes a reload.
    stamps_[hive] = StampOf(path);
    // Cleared first so that a reload does not keep the previous load's failure.
    loadFailures_[hive] = Failure();
    LoadHiveFile(path, hives_[hive], loadFailures_[hive]);
    loaded_[hive] = true;
  }
  return hives_[hive];
}

Failure RegistryView::HiveFailure(int hive) {
  if (prefixDirectory_.empty()) return HostFailure(Cause::NoPrefix);
  // Forces the load so that loadFailures_ holds this file's result.
  Hive(hive);
  Failure failure = loadFailures_[hive];
  // A missing file is told apart: the prefix folder exists but the hive does not, or there is no
  // prefix folder at all, which is then named as the host path.
  if (failure.cause == Cause::Missing) {
    struct stat folder {};
    failure.cause = stat(prefixDirectory_.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)
                        ? Cause::HiveMissing
                        : Cause::NoPrefix;
    if (failure.cause == Cause::NoPrefix) failure.hostPath = prefixDirectory_;
  }
  return failure;
}

void RegistryView::Refresh() {
  for (int hive = 0; hive < kHiveCount; ++hive) {
    // Only hives already loaded are checked; any other hive is read fresh on its first use anyway.
    if (loaded_[hive] && StampOf(HivePath(hive)) != stamps_[hive]) {
      loaded_[hive] = false;
      Hive(hive);
    }
  }
}

void RegistryView::Saved(int hive, bool written) {
  // The new stamp is recorded so that this process's own write does not cause a reload at the next
  // Refresh.
  if (written) {
    stamps_[hive] = StampOf(HivePath(hive));
    return;
  }
  loaded_[hive] = false;  // back to what the file holds
  Hive(hive);
}

bool RegistryView::Win64() {
  // system.reg decides; user.reg is asked only when system.reg does not hold a valid hive.
  if (Hive(kMachineHive).Valid()) return Hive(kMachineHive).Win64();
  return Hive(kUserHive).Win64();
}

bool RegistryView::RootStartOf(RegKey root, RootStart& start) {
  start = RootStart();
  switch (root) {
    case HKEY_LOCAL_MACHINE:
      start.place.hive = kMachineHive;
      return true;
    case HKEY_CURRENT_USER:
      start.place.hive = kUserHive;
      return true;
    case HKEY_USERS:
      // HKEY_USERS lives in no file; WalkFrom picks the hive from the first component.
      start.place.hive = kNoHive;
      return true;
    case HKEY_CLASSES_ROOT:
      start.place.hive = kMachineHive;
      // HKEY_CLASSES_ROOT\.txt walks Software, Classes, .txt in system.reg, with redirection only
      // from the third component on.
      start.base = {u"Software", u"Classes"};
      return true;
    case HKEY_CURRENT_CONFIG:
      start.place.hive = kMachineHive;
      start.base = {u"System", u"CurrentControlSet", u"Hardware Profiles", u"Current"};
      return true;
    default:
      // HKEY_PERFORMANCE_DATA is no key, and HKEY_DYN_DATA lives in the
      // server's memory only: nothing of either is in a file.
      return false;
  }
}

WalkResult RegistryView::Walk(KeyPlace start, const std::vector<std::u16string>& base,
                              const std::vector<std::u16string>& components, bool redirect) {
  std::vector<std::u16string> all = base;
  all.insert(all.end(), components.begin(), components.end());
  // redirectFrom is the base's length, so the components of a root's base are never redirected.
  return WalkFrom(start, all, base.size(), redirect, 0);
}

bool RegistryView::IsSharedClassesNode(const KeyPlace& place) {
  // True only for Software\Classes\Wow6432Node in system.reg.
  if (place.hive != kMachineHive || place.key == HiveFile::kRoot) return false;
  HiveFile& hive = Hive(kMachineHive);
  int software = hive.Child(HiveFile::kRoot, u"Software");
  int classes = software == HiveFile::kNoKey ? HiveFile::kNoKey : hive.Child(software, u"Classes");
  return classes != HiveFile::kNoKey && hive.Parent(place.key) == classes &&
         SameName(hive.Name(place.key), kWow6432Node);
}

WalkResult RegistryView::WalkFrom(KeyPlace start, const std::vector<std::u16string>& components,
                                  std::size_t redirectFrom, bool redirect, int depth) {
  WalkResult result;
  KeyPlace place = start;
  // The names this walk can look for: the hive need not index any other
  // key (a hive of tens of thousands of keys, before the menu).
  std::vector<std::u16string> names = components;
  names.emplace_back(kWow6432Node);
  if (redirect) names.insert(names.end(), {u"Software", u"Classes"});
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::u16string& name = components[i];
    if (place.hive == kNoHive) {
      place.hive = UserBranch(name);
      place.key = HiveFile::kRoot;
      if (place.hive == kNoHive) return result;
      continue;
    }
    HiveFile& hive = Hive(place.hive);
    hive.Reach(names);
    // An explicit Wow6432Node component is walked as it stands. For HKLM\Software\Sample in a
    // 64-bit prefix: at Software, a Software\Wow6432Node child becomes the place, and Sample is
    // then looked up below it.
    bool redirecting = redirect && i >= redirectFrom && !SameName(name, kWow6432Node);
    if (redirecting) {
      int wow = hive.Child(place.key, kWow6432Node);
      if (wow != HiveFile::kNoKey) place.key = wow;
    }
    int next = hive.Child(place.key, name);
    // Classes\Wow6432Node shares what it lacks with Classes itself.
    if (next == HiveFile::kNoKey && redirecting && IsSharedClassesNode(place))
      next = hive.Child(hive.Parent(place.key), name);
    // The deepest key found is kept together with every component from i on, which lets CreateKey
    // make exactly those.
    if (next == HiveFile::kNoKey) {
      result.found = true;
      result.place = place;
      result.missing.assign(components.begin() + static_cast<std::ptrdiff_t>(i), components.end());
      return result;
    }
    place.key = next;
    // A link that does not resolve to an existing key makes the whole walk fail with found false.
    if (hive.IsLink(place.key) && !FollowLink(place, depth)) return result;
  }
  // After the last component, the key found is also exchanged for its Wow6432Node child, but only
  // when at least one redirectable component was walked.
  if (redirect && components.size() > redirectFrom && place.hive != kNoHive) {
    int wow = Hive(place.hive).Child(place.key, kWow6432Node);
    if (wow != HiveFile::kNoKey) place.key = wow;
  }
  result.found = true;
  result.place = place;
  return result;
}

bool RegistryView::FollowLink(KeyPlace& place, int depth) {
  if (depth >= kMaxLinkDepth) return false;
  HiveValue target;
  // Only a value named SymbolicLinkValue of type REG_LINK makes a key a link.
  if (!Hive(place.hive).FindValue(place.key, u"SymbolicLinkValue", target) ||
      target.value.type != REG_LINK)
    return false;
  // The trailing zero units are stripped so that the last component does not carry them.
  std::u16string path = UnitsFromBytes(target.value.data);
  while (!path.empty() && path.back() == u'\0') path.pop_back();
  // An absolute path: \Registry\Machine\... or \Registry\User\<branch>\...
  std::vector<std::u16string> components = SplitKeyPath(path);
  if (components.size() < 2 || !SameName(components[0], u"Registry")) return false;
  KeyPlace start;
  std::size_t skip;
  if (SameName(components[1], u"Machine")) {
    start.hive = kMachineHive;
    skip = 2;
  } else if (SameName(components[1], u"User") && components.size() >= 3) {
    start.hive = UserBranch(components[2]);
    skip = 3;
  } else {
    return false;
  }
  if (start.hive == kNoHive) return false;
  components.erase(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(skip));
  // The target is walked without redirection and one level deeper; a target only partly present
  // counts as broken.
  WalkResult result = WalkFrom(start, components, 0, false, depth + 1);
  if (!result.found || !result.missing.empty()) return false;
  place = result.place;
  return true;
}

}  // namespace pache::linux
