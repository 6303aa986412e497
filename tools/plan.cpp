// suk plan [FOLDER]: what pache would do when started in FOLDER (the
// current folder by default), changing nothing: the install check's verdict
// through the core's own check, then a verdict for each line of the <COPY>
// and <REG> sections and for the install log, in the order of a run.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <set>

#include "apply/copy_worker.h"
#include "apply/registry_update.h"
#include "check/install_check.h"
#include "data/dos_path_rules.h"
#include "data/patch_definition.h"
#include "data/paths.h"
#include "data/registry_ref.h"
#include "data/scrambled.h"
#include "data/text_cursor.h"
#include "platform/linux/failure.h"
#include "platform/linux/files/dos_attributes.h"
#include "platform/linux/files/dos_path.h"
#include "platform/linux/files/file_copy.h"
#include "platform/linux/launcher/cause_lines.h"
#include "platform/linux/launcher/prefix_choice.h"
#include "platform/linux/wine/prefix_owner.h"
#include "platform/linux/wine/wine_server.h"
#include "tools/commands.h"
#include "tools/definition_sections.h"
#include "tools/machine.h"
#include "tools/io.h"
#include "tools/text_map.h"

namespace pache::suk {

namespace {

// Walks the definition's sections in the order of a run and prints one verdict per line. planned_
// and copied_ carry what earlier lines would create, so each later line is judged against the
// state the run would have reached. entries_ counts the copies that would succeed, which the log
// verdict reports.
class Planner {
 public:
  Planner(PatchSession& session, const std::string& prefixDirectory)
      : session_(session), prefixDirectory_(prefixDirectory), paths_(prefixDirectory) {}

  // Each line of the <COPY> section as the copy worker will take it.
  void PlanCopies() {
    // Right half set means a copy, left half only means a folder, and an empty line is passed
    // over; a line longer than kMaxLineBytes is still planned, but as a failure.
    for (const SectionLine& line : ReadCopySection(session_).lines) {
      Text left = {};
      Text right = {};
      SplitAtEquals(line.bytes.c_str(), left, right);
      bool whole = line.length <= kMaxLineBytes;
      if (right[0] != '\0') {
        PlanCopy(whole, left, right);
      } else if (left[0] != '\0') {
        PlanFolder(whole, left);
      }
    }
  }

  // Each line of the <REG> section as the registry update will take it.
  void PlanRegistry() {
    for (const SectionLine& line : ReadRegistrySection(session_).lines) {
      RegistryLine parsed;
      RegistryLineFault fault = ParseSectionRegistryLine(line, parsed);
      std::string head = "registry " + Shown(line.bytes) + ": ";
      if (fault != RegistryLineFault::None) {
        Verdict(false, head + "skipped (" + FaultReason(fault) + ")");
        continue;
      }
      Text reference = {};
      Text expanded = {};
      // Clearing first means a failure read after the query belongs to it; a query that fails
      // without one is put down to the size of the value's data.
      linux::TakeLastFailure();  // what the query fails of, and nothing older
      // For example root 1, subkey "Software\X" and value name "Path" give "1Software\X-Path".
      if (!FormatText(reference, sizeof reference, "%d%s-%s", parsed.rootIndex, parsed.subkey,
                      parsed.valueName)) {
        Verdict(false, head + "skipped (the key and value name do not fit 511 bytes)");
      } else if (!QueryRegistryReference(session_, reference)) {
        linux::Failure why = linux::TakeLastFailure();
        Verdict(false, head + "skipped (" +
                           (why.cause == linux::Cause::None
                                ? std::string("the value's data does not fit 511 bytes")
                                : linux::DescribeRegistryFailure(why)) +
                           ")");
      } else if (!ExpandMacros(parsed.data, expanded)) {
        Verdict(false, head + "skipped (the data does not fit 511 bytes once expanded)");
      } else {
        Verdict(true, head + "rewritten with \"" + Shown(expanded) + "\"");
      }
    }
  }

  void PlanInstallLog() {
    Text logPath = {};
    // The joined path and its terminating zero must fit in session_.fileName; a longer one is
    // reported as not written.
    if (!JoinPath(logPath, session_.installDir, kInstallLogPath) ||
        std::string_view(logPath).size() >= sizeof session_.fileName) {
      Verdict(false, "log " + Shown(logPath) + ": not written (its path is longer than 259 bytes)");
      return;
    }
    // Opened only to learn whether it can be read, then closed at once; the count comes from
    // entries_, so PlanCopies must run first.
    FileHandle log = session_.platform.files.OpenForReading(logPath);
    if (log == kNoFile) {
      Verdict(false, "log " + Shown(logPath) + ": not written (" +
                         linux::DescribeFailure(linux::TakeLastFailure()) + ")");
      return;
    }
    session_.platform.files.Close(log);
    Verdict(true, "log " + Shown(logPath) + ": " + std::to_string(entries_) +
                      (entries_ == 1 ? " entry" : " entries") + " appended");
  }

  bool allWell() const { return allWell_; }

 private:
  // None yields "", but PlanRegistry asks only after a fault.
  static std::string FaultReason(RegistryLineFault fault) {
    switch (fault) {
      case RegistryLineFault::Empty: return "an empty line";
      case RegistryLineFault::TooLong: return "the line is longer than 510 bytes";
      case RegistryLineFault::NoDash: return "no \"-\" between the subkey and the value name";
      case RegistryLineFault::NoEquals: return "no \"=\" after the value name";
      case RegistryLineFault::RootDigit: return "the root digit is not \"0\" to \"6\"";
      case RegistryLineFault::None: break;
    }
    return "";
  }

  // One failing verdict clears allWell_ for good, and Plan then returns warnings.
  void Verdict(bool well, const std::string& text) {
    allWell_ = allWell_ && well;
    std::cout << text << '\n';
  }

  // True when the folder exists or an earlier line of the plan creates it.
  bool FolderWillExist(const std::string& folder) {
    // An earlier planned folder counts even though it is not on disk; otherwise the path must
    // resolve to a directory, and a file of that name gives false.
    linux::HostPath found;
    if (planned_.count(FolderKey(folder)) > 0) return true;
    if (paths_.Resolve(folder, found) != linux::PathLookup::Found) return false;
    std::uint32_t attributes = 0;
    return linux::ReadAttributes(found.host, found.name, attributes) &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // Checks come in order: length, place in the install directory, then existence. A folder under a
  // planned one, such as "save\slot" after "save", is planned as created through FolderWillExist
  // of its parent.
  void PlanFolder(bool whole, const Text& left) {
    Text folder = {};
    if (!whole || !JoinPath(folder, session_.installDir, left)) {
      Verdict(false, "folder " + Shown(left) + ": not created (the line or the path is longer "
                                               "than 511 bytes)");
      return;
    }
    std::string head = "folder " + Shown(folder) + ": ";
    switch (PlaceInFolder(folder, session_.installDir)) {
      case PathPlace::Inside:
        break;
      case PathPlace::Outside:
        Verdict(false, head + "refused (it lies outside the install directory)");
        return;
      case PathPlace::DeviceName:
        Verdict(false, head + "refused (a name in it is a DOS device, which Windows opens "
                              "instead of a folder)");
        return;
      case PathPlace::Stream:
        Verdict(false, head + "refused (a name in it holds \":\", a file stream on Windows)");
        return;
    }
    linux::HostPath found;
    linux::PathLookup lookup = paths_.Resolve(folder, found);
    // A folder planned earlier counts as existing, so a repeated line is neither counted nor
    // inserted twice.
    if (lookup == linux::PathLookup::Found || planned_.count(FolderKey(folder)) > 0) {
      Verdict(true, head + "exists already");
    } else if (lookup == linux::PathLookup::InvalidName) {
      Verdict(false, head + "not created (not a valid name)");
    } else if (lookup == linux::PathLookup::LastMissing || FolderWillExist(ParentFolder(folder))) {
      planned_.insert(FolderKey(folder));
      Verdict(true, head + "created");
    } else {
      Verdict(false, head + "not created (its parent folder is missing)");
    }
  }

  // Needs sourceDir, which Plan sets from the current directory; the head shows the joined paths
  // when they fit, otherwise the raw halves of the line.
  void PlanCopy(bool whole, const Text& left, const Text& right) {
    Text source = {};
    Text target = {};
    bool fits = whole && session_.sourceDir[0] != '\0' &&
                JoinPath(source, session_.sourceDir, left) &&
                JoinPath(target, session_.installDir, right);
    std::string head = "copy " + Shown(fits ? source : left) + " -> " +
                       Shown(fits ? target : right) + ": ";
    std::string failure = fits ? CopyFailure(source, target)
                               : "the line or a path is longer than 511 bytes";
    if (!failure.empty()) {
      Verdict(false, head + "fails (" + failure + ")");
      return;
    }
    // A later copy onto this target is then not failed on the target's state.
    copied_.insert(FolderKey(target));
    ++entries_;
    Verdict(true, head + "copied");
  }

  // Why the copy worker or the platform's copy would refuse, or "" when it
  // would copy: the copy's own first step, which changes nothing.
  std::string CopyFailure(const Text& source, const Text& target) {
    std::string refusal = linux::DescribeCopyRefusal(CopyRefusal(session_, source, target));
    if (!refusal.empty()) return "refused: " + refusal;
    linux::CopyEnds ends;
    linux::Failure why;
    if (linux::OpenCopy(paths_, source, target, false, ends, why)) return "";
    // The failure's subject tells which end failed, and the message names that side.
    bool targetSide = why.subject == target;
    // A target that an earlier copy of the plan made has normal attributes,
    // and a folder that an earlier line creates will be there.
    if (targetSide && (copied_.count(FolderKey(target)) > 0 ||
                       (why.cause == linux::Cause::FolderMissing &&
                        planned_.count(FolderKey(ParentFolder(target))) > 0)))
      return "";
    return linux::DescribeFailure(why, targetSide ? "the target" : "the source");
  }

  PatchSession& session_;
  std::string prefixDirectory_;
  // Resolves DOS paths to host paths under the prefix.
  linux::DosPaths paths_;
  std::set<std::string> planned_;  // folders that earlier lines create
  std::set<std::string> copied_;   // targets that earlier lines copy
  int entries_ = 0;
  bool allWell_ = true;
};

// Message boxes written to memory instead of the terminal.
class CaughtMessages {
 public:
  // If the stream cannot be opened, file_ stays null, and RunPlan checks for that before use.
  CaughtMessages() : file_(open_memstream(&text_, &size_)) {}
  ~CaughtMessages() {
    // Closed before the buffer is freed: the stream can still update text_ and size_ until fclose.
    if (file_ != nullptr) std::fclose(file_);
    std::free(text_);
  }
  CaughtMessages(const CaughtMessages&) = delete;
  CaughtMessages& operator=(const CaughtMessages&) = delete;

  std::FILE* file() const { return file_; }
  std::string Text() {
    // text_ and size_ show everything written only after a flush; trailing newlines are cut so the
    // boxes fit on the check line.
    std::fflush(file_);
    std::string text(text_, size_);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// The check runs first, and a refusal prints the caught message boxes instead of a plan.
// ReadVersionLine is called twice with one cursor, so `installed` keeps the second line read. The
// planner then runs copies, registry and log in that order.
int Plan(PatchSession& session, const std::string& prefixDirectory, CaughtMessages& boxes) {
  session.platform.files.GetCurrentDirectory(session.sourceDir, sizeof session.sourceDir);
  if (!CheckInstallation(session)) {
    std::cout << "check: refused " << boxes.Text() << '\n';
    return kExitErrors;
  }
  Text installed = {};
  std::int32_t cursor = 0;
  ReadVersionLine(session, cursor, installed);
  ReadVersionLine(session, cursor, installed);
  std::cout << "check: passes (" << Shown(session.title) << " " << Shown(installed) << " -> "
            << Shown(session.version) << ", installed in " << Shown(session.installDir) << ")\n";
  Planner planner(session, prefixDirectory);
  planner.PlanCopies();
  planner.PlanRegistry();
  planner.PlanInstallLog();
  return planner.allWell() ? kExitClean : kExitWarnings;
}

}  // namespace

// The chdir comes before the Machine is built, so the source folder is FOLDER. A prefix owned by
// another user, or a running wineserver, is refused before any session is made. Message boxes are
// caught in memory and cause lines go to stdout.
int RunPlan(const Arguments& arguments) {
  if (arguments.size() > 1) return UsageError("plan", "plan takes at most one FOLDER");
  if (!arguments.empty() && chdir(arguments[0].c_str()) != 0) {
    PrintError("cannot enter " + arguments[0]);
    return kExitErrors;
  }
  CaughtMessages boxes;
  if (boxes.file() == nullptr) {
    PrintError("out of memory");
    return kExitErrors;
  }
  Machine machine(boxes.file(), stdout);
  std::cout << "prefix: " << linux::DescribePrefix(machine.prefixChoice()) << '\n';
  // Only when several prefixes were found is each one that holds the product listed.
  if (machine.prefixChoice().origin == linux::PrefixOrigin::SeveralFound) {
    for (const std::string& holder : machine.prefixChoice().holders)
      std::cout << "prefix: holds the product: " << holder << '\n';
  }
  uid_t owner = 0;
  if (linux::PrefixOfAnotherUser(machine.prefixDirectory(), owner)) {
    std::cout << "check: refused (the prefix belongs to " << linux::UserName(owner)
              << ", and pache, as Wine, works only on a prefix of the user who runs it)\n";
    return kExitErrors;
  }
  if (linux::WineServerRunning(machine.prefixDirectory())) {
    std::cout << "check: refused (a wineserver runs for the prefix, and pache changes nothing "
                 "while it runs)\n";
    return kExitErrors;
  }
  PatchSession session(machine.platform());
  int status = Plan(session, machine.prefixDirectory(), boxes);
  // Both texts are released whatever Plan returned.
  ReleaseText(session, session.definitionText);
  ReleaseText(session, session.versionFile);
  return status;
}

}  // namespace pache::suk
