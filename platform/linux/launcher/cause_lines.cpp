#include "platform/linux/launcher/cause_lines.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/texts.h"
#include "check/install_check.h"
#include "data/registry_ref.h"
#include "platform/linux/wine/codepage.h"
#include "platform/linux/launcher/copy_obstacle.h"
#include "platform/linux/launcher/registry_probe.h"
#include "platform/linux/process/system.h"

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
    if ((byte & 0xC0) != 0x80 && ++characters > kLongestQuote) {
      shown += "...";
      break;
    }
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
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
  AnsiToUtf8(ansi != nullptr ? ansi : "", utf8);
  return utf8;
}

// A host path without the prefix's drive links in it: the folder's real
// path and the name.
std::string RealHostPath(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  char real[PATH_MAX];
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  if (realpath(folder.c_str(), real) == nullptr) return path;
  std::string shown = real;
  return (shown == "/" ? "" : shown) + path.substr(slash);
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Plural(std::int32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Listed(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  return list;
}

}  // namespace

CauseLines::CauseLines(PrefixChoice choice, std::FILE* out)
    : choice_(std::move(choice)), paths_(choice_.directory), out_(out) {}

void CauseLines::OnEachLine(std::function<void(const std::string&)> listener) {
  listener_ = std::move(listener);
}

void CauseLines::Write(const std::string& line) {
  if (listener_) listener_(line);
  if (out_ == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(out_, "pache: %s\n", line.c_str());
  std::fflush(out_);
}

// A DOS path and, when the prefix's drives lead somewhere, its host path.
std::string CauseLines::Where(const char* dosPath) const {
  HostPath found;
  PathLookup lookup = paths_.Resolve(dosPath, found);
  std::string where = Utf8(dosPath);
  if (lookup == PathLookup::Found || lookup == PathLookup::LastMissing)
    where += " (" + RealHostPath(found.host) + ")";
  return where;
}

// Why a file named by a DOS path cannot be opened for reading.
std::string CauseLines::FileCause(const char* dosPath) const {
  HostPath found;
  switch (paths_.Resolve(dosPath, found)) {
    case PathLookup::Found: {
      struct stat status;
      if (stat(found.host.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return "it is a folder";
      if (access(found.host.c_str(), R_OK) != 0) return "it cannot be read (no permission)";
      return "it is open in another program";
    }
    case PathLookup::LastMissing:
      return "no such file";
    case PathLookup::PathNotFound:
      return "a drive or folder on its way does not exist";
    case PathLookup::InvalidName:
      return "it is not a valid file name";
  }
  return "";
}

std::string CauseLines::InstallDirCause(const Finding& finding) const {
  std::string definition = Utf8(finding.path);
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
  if (choice_.origin == PrefixOrigin::SeveralFound) {
    return "they are " + Listed(choice_.holders) + "; say which, as in: WINEPREFIX=" +
           ShellQuoted(choice_.holders.front()) + " pache";
  }
  RegistryRef reference;
  RegKey root = 0;
  if (!ParseRegistryReference('-', finding.reference, reference) ||
      !RootKeyForIndex(reference.rootIndex, root))
    return "the DIR_REG= value is no registry reference";
  RegistryProbe probe =
      ProbeRegistryValue(choice_.directory, root, reference.subkey, reference.valueName);
  std::string cause = DescribeProbe(probe);
  if (probe.outcome == ProbeOutcome::Readable)
    cause = "the value's data is longer than 511 bytes, or not a text";
  std::string line = "key " + RootKeyName(root) + "\\" + Utf8(reference.subkey) +
                     (probe.redirected ? " (the 32-bit view of a 64-bit prefix)" : "") +
                     ", value " + Quote(reference.valueName) + ": " + cause;
  if (choice_.origin == PrefixOrigin::NoneFound)
    line += "; no other prefix holds the product either (searched: " + Listed(choice_.searched) +
            ")";
  return line;
}

std::string CauseLines::CopyCause(const Finding& finding) const {
  switch (finding.cause) {
    case FindingCause::TooLong:
      return "the line or a joined path is longer than 511 bytes, and a cut path is never used";
    case FindingCause::NoSourceName:
      return "the line has no source before \"=\", so the source is the patch folder itself";
    case FindingCause::TargetOutside:
      return "the target lies outside the install directory, and a patch changes nothing there";
    case FindingCause::SourceOutside:
      return "the source lies outside the patch folder";
    default:
      break;
  }
  HostPath from;
  CopyObstacle obstacle = SourceObstacle(paths_, finding.path, from);
  if (obstacle == CopyObstacle::None) obstacle = TargetObstacle(paths_, finding.target, from);
  if (obstacle == CopyObstacle::None) return "the host refused the copy (is the disk full?)";
  return DescribeCopyObstacle(obstacle);
}

std::string CauseLines::Summary(const Finding& finding) const {
  RunTally tally = finding.tally != nullptr ? *finding.tally : RunTally();
  std::string line = "finished: " + Plural(tally.filesCopied, "file", "files") + " copied, " +
                     Plural(tally.copiesFailed, "copy", "copies") + " failed, " +
                     Plural(tally.valuesRewritten, "value", "values") + " rewritten, " +
                     (tally.valuesNotWritten > 0
                          ? Plural(tally.valuesNotWritten, "value", "values") + " not written, "
                          : std::string()) +
                     Plural(tally.linesSkipped, "registry line", "registry lines") +
                     " skipped; install log ";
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
      return line + Where(finding.path) + " not updated: " + FileCause(finding.path);
    case LogOutcome::NotWritten:
      return line + Where(finding.path) + " not updated: it could not be written, and the old "
                                          "log stays as it was";
  }
  return line;
}

void CauseLines::Tell(const Finding& finding) {
  std::string prefix = "prefix " + DescribePrefix(choice_);
  switch (finding.kind) {
    case FindingKind::DefinitionNotLoaded: {
      char folder[4096] = {};
      std::string here = getcwd(folder, sizeof folder) != nullptr ? folder : "?";
      Write("refused: " + Utf8(finding.path) + " cannot be opened in the patch folder " + here +
            ": " + FileCause(finding.path));
      return;
    }
    case FindingKind::InstallDirNotRead:
      Write("refused: the product's install directory cannot be read from the registry; " +
            prefix + "; " + InstallDirCause(finding));
      return;
    case FindingKind::VersionFileNotLoaded:
      Write("refused: the version file " + Where(finding.path) + " cannot be opened: " +
            (finding.cause == FindingCause::TooLong ? "its path is longer than 511 bytes"
                                                    : FileCause(finding.path)) +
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
      Write("refused: the installed version " + Quote(finding.found) + " (number " +
            std::to_string(VersionNumber(finding.found)) + ", line 2 of " + Where(finding.path) +
            ") is higher than this patch's " + Quote(finding.expected) + " (number " +
            std::to_string(VersionNumber(finding.expected)) + ")");
      return;
    case FindingKind::AnotherCopyRuns: {
      if (finding.path[0] != '\0') {
        // A host path, in UTF-8 already.
        Write("another pache is running on the prefix \"" + std::string(finding.path) +
              "\" (perhaps another user's); this copy ends without doing anything");
        return;
      }
      long pid = InstanceLockHolder(kInstanceName);
      Write("another pache" + (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string()) +
            " is running for this user; this copy ends without doing anything");
      return;
    }
    case FindingKind::InstanceLockFailed:
      Write("the single-instance lock cannot be taken (no private folder /tmp/pache-UID, or "
            "the prefix folder cannot be opened); nothing was done");
      return;
    case FindingKind::WorkerNotStarted:
      Write("the copy thread could not be started; nothing was changed");
      return;
    case FindingKind::CopyFailed:
      Write("copy failed: " + Where(finding.path) + " to " + Where(finding.target) + ": " +
            CopyCause(finding));
      return;
    case FindingKind::ValueNotWritten:
      Write("registry value not written: " + Quote(finding.reference) + " = " +
            Quote(finding.found) + "; " + prefix);
      return;
    case FindingKind::RunFinished:
      Write(Summary(finding));
      return;
  }
}

void CauseLines::TellWineServerRunning(const std::string& serverFolder) {
  Write("refused: a wineserver is running for the prefix " + DescribePrefix(choice_) + " in " +
        serverFolder + ", and the prefix's registry lives in it meanwhile; nothing was changed. "
        "End it with: WINEPREFIX=" + ShellQuoted(choice_.directory) + " wineserver -k");
}

void CauseLines::TellWineServerStarted(const std::string& hive, const std::string& serverFolder,
                                       bool written) {
  Write("a wineserver started for the prefix " + DescribePrefix(choice_) + " in " + serverFolder +
        (written ? " while " + hive + " was replaced: its next save may undo the registry change"
                 : " during the run: " + hive + " was not written"));
}

void CauseLines::TellChoice() {
  if (choice_.origin != PrefixOrigin::Found) return;
  Write("using the prefix " + DescribePrefix(choice_));
}

}  // namespace pache::linux
