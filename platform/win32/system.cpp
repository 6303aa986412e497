/*
 * Turns the core's requests for an instance lock, time, sleep, threads and memory into kernel32
 * calls, and turns each finding into one English debug-output line. ReportFinding reads the last
 * error before anything else, builds the line from the kind's text, the named cause, the finding's
 * paths and values and, when a tally is given, the run's counts and install-log outcome. It adds
 * the system's words for that error only for findings that FromFailedCall ties to a failed call,
 * then clears the error. StartThread hands the body and its argument to the new thread in a
 * GlobalAlloc block that RunThread frees.
 */
#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)
#include "platform/win32/system.h"

#include <cstdio>
#include <cstring>

namespace pache::win32 {

namespace {

// Each kind has fixed text; a value outside the enumeration gives empty text, so the line is just
// "pache: ".
const char* KindText(FindingKind kind) {
  switch (kind) {
    case FindingKind::DefinitionNotLoaded: return "refused: the definition cannot be read";
    case FindingKind::InstallDirNotRead: return "refused: no install directory in the registry";
    case FindingKind::VersionFileNotLoaded: return "refused: the version file cannot be read";
    case FindingKind::TitleDiffers: return "refused: another title is installed";
    case FindingKind::SameVersion: return "refused: this version is installed already";
    case FindingKind::HigherVersion: return "refused: a higher version is installed";
    case FindingKind::AnotherCopyRuns: return "another copy runs: this one ends";
    case FindingKind::InstanceLockFailed: return "the single-instance lock cannot be had";
    case FindingKind::WorkerNotStarted: return "the copy thread did not start: nothing changed";
    case FindingKind::CopyFailed: return "a copy failed";
    case FindingKind::ValueNotWritten: return "a registry value could not be rewritten";
    case FindingKind::RunFinished: return "the run ended";
  }
  return "";
}

// Unknown maps to empty text, so Append leaves out the "cause:" label entirely.
const char* CauseText(FindingCause cause) {
  switch (cause) {
    case FindingCause::Unknown: return "";
    case FindingCause::LoneLineFeeds: return "lines end in LF alone";
    case FindingCause::KeyMissing: return "the definition lacks the key";
    case FindingCause::NotAReference: return "not a registry reference";
    case FindingCause::TooLong: return "over 511 bytes";
    case FindingCause::NoSourceName: return "no source name";
    case FindingCause::TargetOutside: return "the target lies outside the install directory";
    case FindingCause::SourceOutside: return "the source lies outside the patch folder";
  }
  return "";
}

const char* LogText(LogOutcome log) {
  switch (log) {
    case LogOutcome::NotReached: return "not reached";
    case LogOutcome::Updated: return "updated";
    case LogOutcome::NoBlock: return "not updated (no memory for the new entries)";
    case LogOutcome::PathTooLong: return "not updated (its path is too long)";
    case LogOutcome::NotLoaded: return "not updated (it cannot be read)";
    case LogOutcome::NotWritten: return "not updated (it cannot be written)";
  }
  return "";
}

// Appends ", label text" when the text is not empty; the line stays within
// its buffer, cut when it would not fit.
void Append(char* line, std::size_t size, const char* label, const char* text) {
  // A null or empty value adds nothing, so fields the finding lacks leave no dangling label.
  if (text == nullptr || *text == '\0') return;
  std::size_t used = std::strlen(line);
  // `line` is always zero-terminated inside `size`, so `used` is at most size - 1 and snprintf
  // gets room for at least its zero. With used 2040 of 2048, only 7 more bytes and the zero fit,
  // and the rest is cut.
  std::snprintf(line + used, size - used, ", %s %s", label, text);
}

// Whether the finding stems from a call that failed, whose last error then
// tells why.
bool FromFailedCall(const Finding& finding) {
  // A finding that names its own cause already says why, so only these cases take the system's
  // error text.
  switch (finding.kind) {
    case FindingKind::DefinitionNotLoaded:
    case FindingKind::VersionFileNotLoaded:
    case FindingKind::ValueNotWritten:
      return true;
    case FindingKind::InstallDirNotRead:
    case FindingKind::CopyFailed:
      return finding.cause == FindingCause::Unknown;
    case FindingKind::RunFinished:
      // The log outcomes that come from a failed read or write; the other outcomes have no failed
      // call behind them.
      return finding.tally != nullptr && (finding.tally->log == LogOutcome::NotLoaded ||
                                           finding.tally->log == LogOutcome::NotWritten);
    default:
      return false;
  }
}

// The system's words for a last error, on one line.
void AppendLastError(char* line, std::size_t size, DWORD error) {
  char text[256] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  // FormatMessageA ends its text with a line break, and trailing spaces or breaks would split the
  // one-line report.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
    text[--length] = '\0';
  char cause[320];
  // The number always appears, and the space only when text was found: error 5 gives "5 Access is
  // denied.", and a code with no message gives "5" alone.
  std::snprintf(cause, sizeof cause, "%lu%s%s", static_cast<unsigned long>(error),
                length > 0 ? " " : "", text);
  Append(line, size, "system error", cause);
}

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

DWORD WINAPI RunThread(LPVOID parameter) {
  // The block is copied before it is freed; after GlobalFree only the copy is used.
  ThreadStart start = *static_cast<ThreadStart*>(parameter);
  GlobalFree(parameter);
  start.body(start.argument);
  return 0;
}

}  // namespace

InstanceLockResult Win32System::AcquireInstanceLock(const char* name) {
  // The handle is never closed: the name stays taken until the process ends.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
  // No handle at all is a failure of the call, not another instance.
  if (mutex == nullptr) return InstanceLockResult::Failed;
  // For a name that exists already, CreateMutexA still returns a handle, sets ERROR_ALREADY_EXISTS
  // and does not take ownership, so the last error tells the two cases apart.
  return GetLastError() == ERROR_ALREADY_EXISTS ? InstanceLockResult::AlreadyExists
                                                 : InstanceLockResult::Acquired;
}

std::uint32_t Win32System::GetTickCount() { return ::GetTickCount(); }

void Win32System::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

// CreateThread takes one argument: the body and its argument travel in a
// small block that the new thread frees.
bool Win32System::StartThread(void (*body)(void*), void* argument) {
  void* start = GlobalAlloc(GMEM_FIXED, sizeof(ThreadStart));
  if (start == nullptr) return false;
  *static_cast<ThreadStart*>(start) = ThreadStart{body, argument};
  HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
  // When no thread starts, nothing will free the block, so it is freed here; once the thread
  // starts, the thread owns it.
  if (thread == nullptr) {
    GlobalFree(start);
    return false;
  }
  // Closing the handle does not stop the thread; nothing in the program waits on it.
  CloseHandle(thread);
  return true;
}

void* Win32System::Allocate(std::size_t size) {
  // GMEM_ZEROINIT: the core gets its blocks filled with zeros.
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}

void Win32System::Release(void* block) { GlobalFree(block); }

void Win32System::ReportFinding(const Finding& finding) {
  // Read first: what this call does itself may change it.
  DWORD error = GetLastError();
  // Append cuts anything past 2048 bytes, so a long path shortens the line instead of overflowing
  // it.
  char line[2048];
  std::snprintf(line, sizeof line, "pache: %s", KindText(finding.kind));
  Append(line, sizeof line, "cause:", CauseText(finding.cause));
  Append(line, sizeof line, "file", finding.path);
  Append(line, sizeof line, "target", finding.target);
  Append(line, sizeof line, "reference", finding.reference);
  Append(line, sizeof line, "expected", finding.expected);
  Append(line, sizeof line, "found", finding.found);
  if (finding.tally != nullptr) {
    const RunTally& tally = *finding.tally;
    char counts[160];
    std::snprintf(counts, sizeof counts,
                  "%d copied, %d failed, %d values rewritten, %d not written, %d lines skipped",
                  tally.filesCopied, tally.copiesFailed, tally.valuesRewritten,
                  tally.valuesNotWritten, tally.linesSkipped);
    Append(line, sizeof line, "files", counts);
    Append(line, sizeof line, "install log", LogText(tally.log));
  }
  // ERROR_SUCCESS means no call left an error since the last report, so nothing is added.
  if (error != ERROR_SUCCESS && FromFailedCall(finding)) AppendLastError(line, sizeof line, error);
  OutputDebugStringA(line);
  // Told once: a later finding is not given this error again.
  SetLastError(ERROR_SUCCESS);
}

}  // namespace pache::win32
