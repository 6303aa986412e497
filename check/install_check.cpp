/*
 * Checks that the game this patch is for is installed and is at the right version before the patch
 * goes ahead. CheckInstallation loads the scrambled definition file, reads its install directory
 * registry reference and queries the registry for it, then builds the version file's path from
 * that directory. It reads the version file's first two lines and compares them with the
 * definition's title and version. Each failure goes through Refuse, which reports a Finding and
 * shows a system-modal message, and returns false. VersionNumber turns a version text into the
 * number that decides between a patchable and a newer installation.
 */
#include "check/install_check.h"

#include <cstring>

#include "app/texts.h"
#include "data/patch_definition.h"
#include "data/paths.h"
#include "data/registry_ref.h"
#include "data/scrambled.h"
#include "data/text_cursor.h"

namespace pache {

namespace {

// VersionNumber skips this many leading bytes before it parses a number.
constexpr std::int32_t kVersionNumberOffset = 3;

// The finding is reported before the message box blocks. The result is always false, so callers
// can return it directly.
bool Refuse(PatchSession& session, const Finding& finding, const char* text, const char* caption) {
  session.platform.system.ReportFinding(finding);
  session.platform.windows.MessageBox(0, text, caption, MB_SYSTEMMODAL);
  return false;
}

Finding About(FindingKind kind, const char* path, FindingCause cause = FindingCause::Unknown) {
  Finding finding;
  finding.kind = kind;
  finding.cause = cause;
  finding.path = path;
  return finding;
}

// The path is always the version file's. Only the three checks made after that file is read use
// this.
Finding Comparison(FindingKind kind, const PatchSession& session, const char* expected,
                   const char* found) {
  Finding finding = About(kind, session.versionPath);
  finding.expected = expected;
  finding.found = found;
  return finding;
}

// What the definition itself shows of why its install directory reference
// reads nothing; Unknown when the reference looks sound and the registry
// must tell.
FindingCause ReferenceCause(const PatchSession& session, const Text& reference, bool whole) {
  // Checked first: a reference that was cut is reported as too long, whatever else is wrong with
  // it.
  if (!whole) return FindingCause::TooLong;
  std::int32_t cursor = 0;
  // Searches from the start of the definition, so a missing key is told apart from a value that
  // does not parse.
  if (!FindMarker(session, cursor, kInstallDirKey, kInstallDirKeyLength, false))
    return FindingCause::KeyMissing;
  // A line that runs past an LF is a definition saved with LF line ends.
  if (std::strchr(reference, '\n') != nullptr) return FindingCause::LoneLineFeeds;
  RegistryRef parsed;
  RegKey root = 0;
  // A reference that does not parse, or whose root index maps to no root key, is not a reference
  // at all.
  if (!ParseRegistryReference('-', reference, parsed) || !RootKeyForIndex(parsed.rootIndex, root))
    return FindingCause::NotAReference;
  return FindingCause::Unknown;
}

// The same bytes that atol skips in the C locale.
bool IsAtolBlank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

}  // namespace

// Parses like atol from the fourth byte: blanks skipped, one sign, digits until the first
// non-digit. So "abc 42" gives 42, "abc1.10" gives 1, "abc-7" gives -7, and "abc4294967297" wraps
// to 1.
std::int32_t VersionNumber(const char* text) {
  // A text of three bytes or fewer, "abc" for example, gives 0 and is never read past its end.
  if (std::strlen(text) <= kVersionNumberOffset) return 0;
  const char* at = text + kVersionNumberOffset;
  while (IsAtolBlank(*at)) ++at;
  bool negative = *at == '-';
  if (*at == '+' || *at == '-') ++at;
  // Accumulated unsigned so that overflow wraps as a 32-bit register would.
  std::uint32_t value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) value = value * 10u + static_cast<std::uint32_t>(*at - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

bool CheckInstallation(PatchSession& session) {
  Text value = {};
  Text line1 = {};
  Text line2 = {};
  Text message = {};

  // Zeroed first, so every byte after the copied name is zero.
  std::memset(session.fileName, 0, sizeof session.fileName);
  std::memcpy(session.fileName, kDefinitionFileName, sizeof kDefinitionFileName);
  if (!LoadScrambledText(session, session.fileName)) {
    FormatText(message, sizeof message, kMissingFileFormat, kDefinitionFileName);
    return Refuse(session, About(FindingKind::DefinitionNotLoaded, session.fileName), message,
                  kWarningCaption);
  }

  // A reference cut to fit its text would name another value. Joining an
  // empty name appends the backslash unless the value ends with one.
  bool referenceWhole =
      ReadKeyValue(session, kInstallDirKey, kInstallDirKeyLength, value) <= kMaxLineBytes;
  // The copy serves ReferenceCause and the finding's reference when any of the three steps below
  // fails.
  Text reference = {};
  std::memcpy(reference, value, sizeof reference);  // the query overwrites `value`
  // Short-circuits in order: a cut reference is never queried. An install directory too long for
  // its text with a backslash added fails the join.
  if (!referenceWhole || !QueryRegistryReference(session, value) ||
      !JoinPath(session.installDir, value, "")) {
    Finding finding = About(FindingKind::InstallDirNotRead, session.fileName,
                            ReferenceCause(session, reference, referenceWhole));
    finding.reference = reference;
    return Refuse(session, finding, kNotInstalledText, kNotInstalledCaption);
  }

  std::memset(value, 0, sizeof value);
  bool nameWhole =
      ReadKeyValue(session, kVersionFileKey, kVersionFileKeyLength, value) <= kMaxLineBytes;
  // False when the file name was cut or the joined path did not fit, in which case JoinPath leaves
  // versionPath empty.
  bool pathWhole = nameWhole && JoinPath(session.versionPath, session.installDir, value);
  // The lengths of the version and the title are not checked.
  ReadKeyValue(session, kVersionKey, kVersionKeyLength, session.version);
  ReadKeyValue(session, kTitleKey, kTitleKeyLength, session.title);

  if (!pathWhole) {
    // A path that does not fit is never opened; the message names it as
    // far as it fits.
    Text shown = {};
    // No separator is added here, because the join above left installDir ending with a backslash.
    FormatText(shown, sizeof shown, "%s%s", session.installDir, value);
    FormatText(message, sizeof message, kVersionFileMissingFormat, shown);
    return Refuse(session, About(FindingKind::VersionFileNotLoaded, shown, FindingCause::TooLong),
                  message, kWarningCaption);
  }
  if (!LoadPlainFile(session, session.versionPath, session.versionFile)) {
    FormatText(message, sizeof message, kVersionFileMissingFormat, session.versionPath);
    return Refuse(session, About(FindingKind::VersionFileNotLoaded, session.versionPath), message,
                  kWarningCaption);
  }

  // The first line should carry the title and the second the version.
  ReadVersionLine(session, session.versionCursor, line1);
  ReadVersionLine(session, session.versionCursor, line2);

  // Only the title's length is compared, so text after the title on line one still passes.
  if (std::strncmp(line1, session.title, std::strlen(session.title)) != 0) {
    return Refuse(session, Comparison(FindingKind::TitleDiffers, session, session.title, line1),
                  kWrongTitleText, kWarningCaption);
  }
  if (std::strncmp(line2, session.version, std::strlen(session.version)) == 0) {
    return Refuse(session, Comparison(FindingKind::SameVersion, session, session.version, line2),
                  kSameVersionText, kThanksCaption);
  }
  // Texts that differ but parse to the same number pass, "abc1.10" against "abc1.11" for example,
  // since both give 1.
  if (VersionNumber(session.version) >= VersionNumber(line2)) return true;
  // The installed version's number is above the definition's.
  return Refuse(session, Comparison(FindingKind::HigherVersion, session, session.version, line2),
                kHigherVersionText, kThanksCaption);
}

}  // namespace pache
