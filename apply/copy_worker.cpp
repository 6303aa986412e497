#include "apply/copy_worker.h"

#include <atomic>
#include <cstring>

#include "app/texts.h"
#include "data/dos_path_rules.h"
#include "data/patch_definition.h"
#include "data/paths.h"
#include "data/scrambled.h"
#include "data/text_cursor.h"

namespace pache {

namespace {

constexpr std::uint32_t kLinePauseMs = 100;
constexpr char kLogEntryEnd[] = "\n\n";
constexpr std::int32_t kLogEntryEndLength = 2;

bool IsCopyMarkerLine(const Text& line) {
  return std::strncmp(line, kCopyMarker, kCopyMarkerLength) == 0;
}

// Appends `count` bytes to the text in the log block, growing the block in
// 256-byte steps so that the text and its closing zero always fit.
void AppendToLogAdditions(PatchSession& session, const char* bytes, std::int32_t count) {
  TextBuffer& block = session.logAdditions;
  if (block.bytes == nullptr) return;
  const void* zero = std::memchr(block.bytes, 0, static_cast<std::size_t>(block.length));
  std::int64_t used = static_cast<const std::uint8_t*>(zero) - block.bytes;
  std::int64_t needed = used + count + 1;
  if (needed > block.length) {
    std::int64_t steps = (needed - block.length + kLogBytesPerLine - 1) / kLogBytesPerLine;
    std::int64_t grown = block.length + steps * kLogBytesPerLine;
    void* bigger = grown <= INT32_MAX ? session.platform.system.Allocate(static_cast<std::size_t>(grown))
                                      : nullptr;
    if (bigger == nullptr) {
      // A log that would miss a copied file is never written: without room
      // for every entry there is no log update at all.
      ReleaseText(session, block);
      return;
    }
    std::memcpy(bigger, block.bytes, static_cast<std::size_t>(used));
    session.platform.system.Release(block.bytes);
    block.bytes = static_cast<std::uint8_t*>(bigger);
    block.length = static_cast<std::int32_t>(grown);
  }
  std::memcpy(block.bytes + used, bytes, static_cast<std::size_t>(count));
}

void AllocateLogAdditions(PatchSession& session) {
  // At least one step, so that the terminator of an empty section fits.
  std::int64_t lines = session.copyLineCount > 0 ? session.copyLineCount : 1;
  std::int64_t size = lines * kLogBytesPerLine;
  void* block = size <= INT32_MAX ? session.platform.system.Allocate(static_cast<std::size_t>(size))
                                  : nullptr;
  session.logAdditions.bytes = static_cast<std::uint8_t*>(block);
  session.logAdditions.length = block != nullptr ? static_cast<std::int32_t>(size) : 0;
}

// `done` of the section's lines are handled, the last of them naming `name`.
void ShowLinesDone(PatchSession& session, std::int32_t done, const char* name) {
  session.platform.windows.ShowProgress(session.mainWindow, done, session.copyLineCount, name);
}

// Copies one file, the `lineNumber`th line of the section; a line that was
// cut to fit, or a path that does not fit, is never used and counts as a
// failed copy, and so does a line that CopyRefusal refuses: a patch changes
// nothing beyond the product.
void CopyOneFile(PatchSession& session, std::int32_t lineNumber, bool lineWhole, const Text& left,
                 const Text& right) {
  Text source = {};
  Text target = {};
  bool sourceWhole = session.sourceDir[0] != '\0' && JoinPath(source, session.sourceDir, left);
  bool targetWhole = JoinPath(target, session.installDir, right);
  FindingCause refusal = lineWhole && sourceWhole && targetWhole
                             ? CopyRefusal(session, source, target)
                             : FindingCause::TooLong;
  bool copied = refusal == FindingCause::Unknown &&
                session.platform.files.CopyFile(source, target, false);
  session.platform.windows.SetWindowText(session.mainWindow, right);
  // The line is done once its copy was tried; a failure's box comes after.
  ShowLinesDone(session, lineNumber, right);
  if (copied) {
    ++session.tally.filesCopied;
    session.platform.files.SetAttributes(target, FILE_ATTRIBUTE_NORMAL);
    AppendToLogAdditions(session, target, static_cast<std::int32_t>(std::strlen(target)));
    AppendToLogAdditions(session, kLogEntryEnd, kLogEntryEndLength);
    return;
  }
  ++session.tally.copiesFailed;
  Finding finding;
  finding.kind = FindingKind::CopyFailed;
  finding.path = sourceWhole ? source : left;
  finding.target = targetWhole ? target : right;
  finding.cause = refusal == FindingCause::Unknown && left[0] == '\0' ? FindingCause::NoSourceName
                                                                      : refusal;
  session.platform.system.ReportFinding(finding);
  Text message = {};
  FormatText(message, sizeof message, kCopyFailedFormat, finding.path, finding.target);
  session.platform.windows.MessageBox(session.mainWindow, message, kCopyFailedCaption, MB_OK);
}

void CreateOneFolder(PatchSession& session, bool lineWhole, const Text& left) {
  Text folder = {};
  if (lineWhole && JoinPath(folder, session.installDir, left) &&
      PlaceInFolder(folder, session.installDir) == PathPlace::Inside) {
    session.platform.files.CreateDirectory(folder);
  }
}

// SourceOutside when the source, every link on its way followed, leaves
// the patch folder (itself with its links followed, or as spelled when it
// cannot be opened); TooLong when the source's final path does not fit a
// text, so that it cannot be shown to stay. A source that cannot be opened
// is left to the copy, which fails on it.
FindingCause FinalSourceCause(PatchSession& session, const char* source) {
  FileSystem& files = session.platform.files;
  Text finalSource = {};
  Text finalFolder = {};
  std::uint32_t length = files.GetFinalPath(source, finalSource, sizeof finalSource);
  if (length == 0) return FindingCause::Unknown;
  if (length >= sizeof finalSource) return FindingCause::TooLong;
  length = files.GetFinalPath(session.sourceDir, finalFolder, sizeof finalFolder);
  if (length == 0 || length >= sizeof finalFolder)
    std::memcpy(finalFolder, session.sourceDir, sizeof finalFolder);
  return PlaceInFolder(finalSource, finalFolder) == PathPlace::Inside ? FindingCause::Unknown
                                                                      : FindingCause::SourceOutside;
}

FindingCause PlaceCause(PathPlace place, FindingCause outside, FindingCause device,
                        FindingCause stream) {
  switch (place) {
    case PathPlace::Inside: break;
    case PathPlace::Outside: return outside;
    case PathPlace::DeviceName: return device;
    case PathPlace::Stream: return stream;
  }
  return FindingCause::Unknown;
}

}  // namespace

std::int32_t SplitAtEquals(const char* line, Text& left, Text& right) {
  std::size_t length = std::strlen(line);
  std::int32_t equals = 0;
  std::size_t leftAt = 0;
  std::size_t rightAt = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char byte = line[i];
    if (byte == '=') {
      ++equals;
    } else if (equals == 0 && leftAt < sizeof left - 1) {
      left[leftAt++] = byte;
    } else if (equals == 1 && rightAt < sizeof right - 1) {
      right[rightAt++] = byte;
    }
  }
  return equals;
}

FindingCause CopyRefusal(PatchSession& session, const char* source, const char* target) {
  FindingCause cause = PlaceCause(PlaceInFolder(target, session.installDir),
                                  FindingCause::TargetOutside, FindingCause::TargetDevice,
                                  FindingCause::TargetStream);
  if (cause != FindingCause::Unknown) return cause;
  cause = PlaceCause(PlaceInFolder(source, session.sourceDir), FindingCause::SourceOutside,
                     FindingCause::SourceDevice, FindingCause::SourceStream);
  if (cause != FindingCause::Unknown) return cause;
  return FinalSourceCause(session, source);
}

void CountCopyLines(PatchSession& session) {
  std::int32_t cursor = 0;
  if (!FindMarker(session, cursor, kCopyMarker, kCopyMarkerLength, true)) return;
  Text line = {};
  // A section without its closing line ends with the text.
  while (!AtEndOfText(session, cursor)) {
    ReadLine(session, cursor, line);
    if (IsCopyMarkerLine(line)) return;
    ++session.copyLineCount;
  }
}

void ProcessCopySection(PatchSession& session) {
  std::int32_t cursor = 0;
  if (!FindMarker(session, cursor, kCopyMarker, kCopyMarkerLength, true)) return;
  // A section without lines has nothing to count.
  if (session.copyLineCount > 0) ShowLinesDone(session, 0, "");
  for (std::int32_t lineNumber = 1;; ++lineNumber) {
    session.platform.system.Sleep(kLinePauseMs);
    if (AtEndOfText(session, cursor)) return;
    Text line = {};
    Text left = {};
    Text right = {};
    bool lineWhole = ReadLine(session, cursor, line) <= kMaxLineBytes;
    if (IsCopyMarkerLine(line)) return;
    SplitAtEquals(line, left, right);
    if (right[0] != '\0') {
      CopyOneFile(session, lineNumber, lineWhole, left, right);
      continue;
    }
    if (left[0] != '\0') CreateOneFolder(session, lineWhole, left);
    ShowLinesDone(session, lineNumber, left);
  }
}

void CopyWorkerMain(PatchSession& session, WorkerRecord& record) {
  session.copyLineCount = 0;
  CountCopyLines(session);
  AllocateLogAdditions(session);
  ProcessCopySection(session);
  AppendToLogAdditions(session, kEndMarker, kEndMarkerLength);
  AppendToLogAdditions(session, kLogEntryEnd, kLogEntryEndLength);
  // The registry and the log, written once `done` is seen, should never
  // describe copies that a power cut could still undo. A flush that fails
  // changes nothing the run could mend, and neither does a backend that
  // cannot flush (the Windows one answers false: its copies stay in the
  // system's cache, as every program's do).
  session.platform.files.FlushCopies();
  record.done.store(1, std::memory_order_release);
}

}  // namespace pache
