/*
 * Turns a run's findings and failures into one-line English messages, each written to the chosen
 * stream after a "pache: " lead and handed to an optional listener. Free functions describe a
 * Failure's cause, a copy refusal or a registry failure. CauseLines adds the prefix choice and
 * resolves DOS paths through its DosPaths to show where they lie on the host. Tell dispatches on a
 * finding's kind, while the Tell* methods cover situations outside a finding, and ANSI texts are
 * converted to UTF-8 before they enter a line.
 */
#include "platform/linux/launcher/cause_lines.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>
#include <utility>

#include "platform/linux/files/host_path.h"
#include "platform/linux/wine/codepage.h"
#include "platform/linux/wine/prefix_owner.h"

namespace pache::linux {

namespace {

constexpr std::size_t kLongestQuote = 80;

// An ANSI text in double quotes, in UTF-8, its control bytes shown as
// escapes and a long one cut, so that the line stays one line.
std::string Quote(const char* ansi) {
  std::string utf8;
  AnsiToUtf8(ansi != nullptr ? ansi : "", utf8);
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(utf8[at]);
    // Only a byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character, so no
    // character is cut in half: the 81st one, and all after it, is replaced by "...".
    if ((byte & 0xC0) != 0x80 && ++characters > kLongestQuote) {
      shown += "...";
      break;
    }
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Any other control byte shows as two lowercase hex digits: byte 27 becomes "\x1b".
      static constexpr char kHex[] = "0123456789abcdef";
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return "\"" + shown + "\"";
}

std::string Utf8(const char* ansi) {
  std::string utf8;
  // A null text converts as an empty one.
  AnsiToUtf8(ansi != nullptr ? ansi : "", utf8);
  return utf8;
}

// A host path without the prefix's drive links in it: the folder's real
// path and the name.
std::string RealHostPath(const std::string& path) {
  // A bare name is shown as it is.
  if (path.find('/') == std::string::npos) return path;
  char real[PATH_MAX];
  // Only the folder is resolved, so a final component that is itself a link is shown by its own
  // name; a folder that cannot be resolved leaves the path as given.
  if (realpath(FolderOf(path).c_str(), real) == nullptr) return path;
  std::string shown = real;
  // A folder that resolves to "/" would otherwise give "//name".
  return (shown == "/" ? "" : shown) + "/" + NameOf(path);
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Plural(std::int32_t count, const char* one, const char* many) {
  // Only a count of exactly 1 takes the singular: "0 files", "1 file".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Listed(const std::vector<std::string>& items) {
  std::string list;
  // Items are joined with ", "; an empty list gives an empty string.
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  return list;
}

}  // namespace

std::string DescribeFailure(const Failure& failure, const std::string& what) {
  // The hive named in registry causes is the file name taken from the failure's host path.
  const std::string hive = NameOf(failure.hostPath);
  // `what` names the subject and starts most lines; causes that do not concern it leave it out.
  switch (failure.cause) {
    case Cause::None: return what + " could not be used, for a cause that was not recorded";
    case Cause::InvalidName: return what + " is not a valid file name";
    case Cause::NoDrive: return "the prefix has no such drive";
    case Cause::FolderMissing: return "there is no folder " + RealHostPath(failure.hostPath);
    // Passed "it", the line reads "no such file" instead of "it is missing".
    case Cause::Missing: return what == "it" ? "no such file" : what + " is missing";
    case Cause::Exists: return what + " exists already";
    case Cause::IsFolder: return what + " is a folder";
    case Cause::NotRegularFile: return what + " is not a regular file (but a pipe, a device or a socket)";
    case Cause::TooLarge: return what + " is larger than a file of its kind can be";
    case Cause::Shrank: return what + " became shorter while it was read";
    case Cause::NoPermission: return what + " cannot be opened (no permission)";
    case Cause::ReadOnly: return what + " is read-only";
    case Cause::Hidden: return what + " is hidden";
    case Cause::ShareLocked: return what + " is open in another program";
    case Cause::SameFile: return "the source and the target are the same file";
    case Cause::DiskFull: return "the disk is full (" + std::string(std::strerror(failure.error)) + ")";
    case Cause::NoMemory: return "no memory could be had";
    case Cause::HostError: return what + ": " + std::strerror(failure.error);
    case Cause::BadHandle: return "the program passed a handle that is not open";
    case Cause::NoPrefix: return "the prefix folder does not exist";
    case Cause::RootInNoFile: return "that root key is kept in no file of a prefix";
    case Cause::LeadingBackslash:
      return "the subkey begins with a backslash, which only a subkey of HKEY_CLASSES_ROOT may";
    case Cause::HiveMissing: return hive + " does not exist";
    case Cause::NotAHive: return hive + " is no Wine registry file";
    case Cause::KeyMissing:
      // With a detail, the line names the key that lacks `missing`; without one, it names the
      // hive's root: "key not found: Software in system.reg has no subkey Foo".
      if (failure.hostPath.empty()) return "key not found";
      return "key not found: " + (failure.detail.empty() ? "the root of " + hive
                                                         : failure.detail + " in " + hive) +
             " has no subkey " + failure.missing;
    case Cause::KeyGone: return "the key was removed from " + hive + " meanwhile";
    case Cause::ValueMissing: return "value not found in " + failure.detail + " of " + hive;
    case Cause::NoAccess: return "the key was opened without the right this needs";
    case Cause::HiveReadOnly:
      return hive + " is read-only, and the tool opens the key with full access";
    case Cause::FolderReadOnly:
      return "the folder " + failure.hostPath + " cannot be written, so the hive file in it " +
             "cannot be replaced, and the tool opens the key with full access";
    case Cause::BufferTooSmall: return "the data (" + failure.detail + " bytes) does not fit";
    case Cause::WineServerRunning:
      return "a wineserver started for the prefix in " + failure.detail + " during the run, so " +
             hive + " was not written";
    case Cause::HeldElsewhere: return "another run holds " + failure.hostPath;
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::string DescribeCopyRefusal(FindingCause cause) {
  switch (cause) {
    case FindingCause::TooLong:
      return "the line, a joined path or the path that the source's links lead to is longer than "
             "511 bytes, and a cut path is never used";
    case FindingCause::NoSourceName:
      return "the line has no source before \"=\", so the source is the patch folder itself";
    case FindingCause::TargetOutside:
      return "the target lies outside the install directory, and a patch changes nothing there";
    case FindingCause::SourceOutside:
      return "the source lies outside the patch folder, as written or where its links lead";
    case FindingCause::TargetDevice:
      return "a name of the target is a DOS device (CON, PRN, AUX, NUL, COM1-9, LPT1-9), which "
             "Windows opens instead of a file";
    case FindingCause::TargetStream:
      return "a name of the target holds \":\", which names a file stream on Windows";
    case FindingCause::SourceDevice:
      return "a name of the source is a DOS device (CON, PRN, AUX, NUL, COM1-9, LPT1-9), which "
             "Windows opens instead of a file";
    case FindingCause::SourceStream:
      return "a name of the source holds \":\", which names a file stream on Windows";
    // Any other cause is no copy refusal; CopyCause relies on the empty string to fall back to the
    // failure.
    default:
      return "";
  }
}

std::string DescribeRegistryFailure(const Failure& failure) {
  // The hive file's name serves as the subject.
  return DescribeFailure(failure, NameOf(failure.hostPath));
}

// The DOS path resolver is built from choice_.directory because `choice` has already been moved
// from.
CauseLines::CauseLines(PrefixChoice choice, std::FILE* out)
    : choice_(std::move(choice)), paths_(choice_.directory), out_(out) {}

void CauseLines::OnEachLine(std::function<void(const std::string&)> listener) {
  listener_ = std::move(listener);
}

void CauseLines::Write(const std::string& line) {
  // The listener sees every line, even with no output stream, and is called outside the lock.
  if (listener_) listener_(line);
  if (out_ == nullptr) return;
  // The lock keeps lines from different threads from interleaving; the flush makes each line
  // appear at once.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(out_, "pache: %s\n", line.c_str());
  std::fflush(out_);
}

std::string CauseLines::Where(const char* dosPath) const {
  HostPath found;
  PathLookup lookup = paths_.Resolve(dosPath, found);
  std::string where = Utf8(dosPath);
  // The host path is also added when only the last component is missing, so a file still to be
  // made shows where it would go; any other outcome leaves the DOS path alone.
  if (lookup == PathLookup::Found || lookup == PathLookup::LastMissing)
    where += " (" + RealHostPath(found.host) + ")";
  return where;
}

std::string CauseLines::InstallDirCause(const Finding& finding, const Failure& failure) const {
  std::string definition = Utf8(finding.path);
  // Causes found in the definition file itself come first and need no registry failure.
  switch (finding.cause) {
    case FindingCause::LoneLineFeeds:
      return definition + " has LF line ends, so DIR_REG= runs to the end of the file (store it "
                          "with CR LF: suk build)";
    case FindingCause::KeyMissing:
      return definition + " has no DIR_REG= line";
    case FindingCause::TooLong:
      return "the DIR_REG= value is longer than 511 bytes";
    case FindingCause::NotAReference:
      return "the DIR_REG= value " + Quote(finding.reference) +
             " is no registry reference (a root digit 0 to 6, the subkey, \"-\", the value name)";
    default:
      break;
  }
  // With several candidate prefixes the registry failure is not told: the user must choose, and
  // the line uses the first holder as its example.
  if (choice_.origin == PrefixOrigin::SeveralFound) {
    return "they are " + Listed(choice_.holders) + "; say which, as in: WINEPREFIX=" +
           ShellQuoted(choice_.holders.front()) + " pache";
  }
  std::string line;
  if (failure.cause == Cause::None) {
    // Every call succeeded: the text read did not fit.
    line = "the value that " + Quote(finding.reference) + " names holds a path that, with the "
           "backslash that ends it, is longer than 511 bytes";
  } else {
    // The line gives the key, the 32-bit view when redirected and the value when named, then the
    // cause; a too-small buffer is told with the size held in `detail`.
    line = "key " + Utf8(failure.subject.c_str()) +
           (failure.redirected ? " (the 32-bit view of a 64-bit prefix)" : "") +
           (failure.value.empty() ? "" : ", value " + Quote(failure.value.c_str())) + ": " +
           (failure.cause == Cause::BufferTooSmall
                ? "the value's data is " + failure.detail + " bytes, longer than 511"
                : DescribeRegistryFailure(failure));
  }
  // When no prefix held the product, the folders searched are listed so the user sees where it was
  // looked for.
  if (choice_.origin == PrefixOrigin::NoneFound)
    line += "; no other prefix holds the product either (searched: " + Listed(choice_.searched) +
            ")";
  return line;
}

std::string CauseLines::CopyCause(const Finding& finding, const Failure& failure) const {
  std::string refusal = DescribeCopyRefusal(finding.cause);
  if (!refusal.empty()) return refusal;
  // The failure's subject, compared with the finding's target, decides whether the line speaks of
  // the target or the source.
  return DescribeFailure(failure, failure.subject == finding.target ? "the target" : "the source");
}

std::string CauseLines::Summary(const Finding& finding, const Failure& failure) const {
  // A finding without a tally reports every count as zero.
  RunTally tally = finding.tally != nullptr ? *finding.tally : RunTally();
  // Values not written are mentioned only when there are some: "finished: 1 file copied, 0 copies
  // failed, 2 values rewritten, 0 registry lines skipped; install log ...".
  std::string line = "finished: " + Plural(tally.filesCopied, "file", "files") + " copied, " +
                     Plural(tally.copiesFailed, "copy", "copies") + " failed, " +
                     Plural(tally.valuesRewritten, "value", "values") + " rewritten, " +
                     (tally.valuesNotWritten > 0
                          ? Plural(tally.valuesNotWritten, "value", "values") + " not written, "
                          : std::string()) +
                     Plural(tally.linesSkipped, "registry line", "registry lines") +
                     " skipped; install log ";
  // The log's outcome ends the line; only the outcomes that concern the log's file say where it
  // lies.
  switch (tally.log) {
    case LogOutcome::Updated:
      return line + Where(finding.path) + " updated";
    case LogOutcome::NotReached:
      return line + "not updated: the run did not reach it";
    case LogOutcome::NoBlock:
      return line + "not updated: no memory for its new entries";
    case LogOutcome::PathTooLong:
      return line + "not updated: its path would be longer than 259 bytes";
    case LogOutcome::NotLoaded:
      return line + Where(finding.path) + " not updated: " + DescribeFailure(failure);
    case LogOutcome::NotWritten:
      return line + Where(finding.path) + " not updated: it could not be written (" +
             DescribeFailure(failure) + "), and the old log stays as it was";
  }
  // An outcome outside the enumerators leaves the counts alone.
  return line;
}

void CauseLines::Tell(const Finding& finding, const Failure& failure) {
  // Built for every finding, though only some kinds use it.
  std::string prefix = "prefix " + DescribePrefix(choice_);
  switch (finding.kind) {
    case FindingKind::DefinitionNotLoaded: {
      char folder[4096] = {};
      // The patch folder is the current working directory, shown as "?" when getcwd fails.
      std::string here = getcwd(folder, sizeof folder) != nullptr ? folder : "?";
      Write("refused: " + Utf8(finding.path) + " cannot be opened in the patch folder " + here +
            ": " + DescribeFailure(failure));
      return;
    }
    case FindingKind::InstallDirNotRead:
      Write("refused: the product's install directory cannot be read from the registry; " +
            prefix + "; " + InstallDirCause(finding, failure));
      return;
    case FindingKind::VersionFileNotLoaded:
      // When the finding's cause is TooLong, that is told in place of the failure.
      Write("refused: the version file " + Where(finding.path) + " cannot be opened: " +
            (finding.cause == FindingCause::TooLong ? "its path is longer than 511 bytes"
                                                    : DescribeFailure(failure)) +
            "; " + prefix);
      return;
    case FindingKind::TitleDiffers:
      Write("refused: line 1 of the version file " + Where(finding.path) + " is " +
            Quote(finding.found) + ", which does not begin with this patch's title " +
            Quote(finding.expected) + " (TITOL=)");
      return;
    case FindingKind::SameVersion:
      Write("refused: line 2 of the version file " + Where(finding.path) + " is " +
            Quote(finding.found) + ", which begins with this patch's version " +
            Quote(finding.expected) + ": already updated");
      return;
    case FindingKind::HigherVersion:
      Write("refused: the installed version " + Quote(finding.found) + " (line 2 of " +
            Where(finding.path) + ") is higher than this patch's " + Quote(finding.expected) +
            ", as their numbers from the fourth character on compare");
      return;
    case FindingKind::AnotherCopyRuns:
      // The prefix's own lock held elsewhere may be another user's run; any other holder is this
      // user's lock, whose pid `detail` may carry.
      if (failure.cause == Cause::HeldElsewhere && failure.hostPath == choice_.directory) {
        Write("another pache is running on the prefix \"" + failure.hostPath +
              "\" (perhaps another user's); this copy ends without doing anything");
        return;
      }
      Write("another pache" +
            (failure.detail.empty() ? std::string() : " (pid " + failure.detail + ")") +
            " is running for this user; this copy ends without doing anything");
      return;
    case FindingKind::InstanceLockFailed:
      // The lock file's host path serves as the subject.
      Write("the single-instance lock cannot be taken: " +
            DescribeFailure(failure, failure.hostPath) + "; nothing was done");
      return;
    case FindingKind::WorkerNotStarted:
      Write("the copy thread could not be started; nothing was changed");
      return;
    case FindingKind::CopyFailed:
      // Both paths are shown with where they lie on the host.
      Write("copy failed: " + Where(finding.path) + " to " + Where(finding.target) + ": " +
            CopyCause(finding, failure));
      return;
    case FindingKind::ValueNotWritten:
      Write("registry value not written: " + Quote(finding.reference) + " = " +
            Quote(finding.found) + ": " + DescribeRegistryFailure(failure) +
            "; " + prefix);
      return;
    case FindingKind::RunFinished:
      Write(Summary(finding, failure));
      return;
  }
}

void CauseLines::TellPrefixOfAnotherUser(uid_t owner) {
  // Names both the prefix's owner and the effective user running pache.
  Write("refused: the prefix " + DescribePrefix(choice_) + " belongs to " + UserName(owner) +
        ", not to " + UserName(geteuid()) + ", who runs pache, and Wine itself works only on a "
        "prefix of the user who runs it; nothing was changed. Run pache as its owner");
}

void CauseLines::TellWineServerRunning(const std::string& serverFolder) {
  // The suggested command quotes the prefix directory for a POSIX shell.
  Write("refused: a wineserver is running for the prefix " + DescribePrefix(choice_) + " in " +
        serverFolder + ", and the prefix's registry lives in it meanwhile; nothing was changed. "
        "End it with: WINEPREFIX=" + ShellQuoted(choice_.directory) + " wineserver -k");
}

void CauseLines::TellWineServerStarted(const std::string& hive, const std::string& serverFolder,
                                       bool written) {
  // `written` tells whether the hive was replaced before the server was seen: if so, the change
  // may be undone; if not, the hive was left alone.
  Write("a wineserver started for the prefix " + DescribePrefix(choice_) + " in " + serverFolder +
        (written ? " while " + hive + " was replaced: its next save may undo the registry change"
                 : " during the run: " + hive + " was not written"));
}

void CauseLines::TellLockNote(LockKind lock, const Failure& why) {
  // A user's lock that cannot be had is told with its detail; any other kind means the prefix
  // folder is not writable.
  if (lock == LockKind::User) {
    Write("note: the user's lock cannot be had safely (" + DescribeFailure(why, why.hostPath) +
          (why.detail.empty() ? "" : ": " + why.detail) +
          "); the run goes ahead under the prefix's lock alone");
    return;
  }
  Write("note: the prefix folder " + why.hostPath + " cannot be written, so no run can change "
        "its registry; the run goes ahead without the prefix's lock");
}

void CauseLines::TellChoice() {
  // Only the origin Found is announced; a prefix chosen any other way is not told.
  if (choice_.origin != PrefixOrigin::Found) return;
  Write("using the prefix " + DescribePrefix(choice_));
}

}  // namespace pache::linux
