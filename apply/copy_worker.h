// The copy worker: carries out the <COPY> section on a thread of its own and
// builds the log additions block.
#pragma once

#include <cstdint>

#include "app/state.h"

namespace pache {

inline constexpr std::int32_t kLogBytesPerLine = 256;

// The thread's body: counts the section's lines, allocates the block,
// copies and creates folders, ends the block with "<END>" and two LF, then
// stores 1 into record.done (release) as its last use of the session.
void CopyWorkerMain(PatchSession& session, WorkerRecord& record);

// Sets session.copyLineCount to the number of lines of the <COPY> section.
void CountCopyLines(PatchSession& session);

// Handles every line of the <COPY> section in order, sleeping 100 ms before
// each line read, the closing one included. The count of lines handled out
// of copyLineCount goes to the main window's progress: 0 before the first
// line, then after each.
void ProcessCopySection(PatchSession& session);

// Why a copy line is refused before its copy is tried, from its joined
// source and target: the target's place against the install directory
// (TargetOutside, TargetDevice, TargetStream), then the source's against
// the patch folder (SourceOutside, SourceDevice, SourceStream), then the
// source's final path, its links followed (SourceOutside; TooLong when it
// does not fit a text). Unknown when the copy is to be tried.
FindingCause CopyRefusal(PatchSession& session, const char* source, const char* target);

// Splits `line` at its "=" bytes: the bytes before the first go to `left`,
// those between the first and the second to `right`, the rest nowhere.
// Returns the number of "=" bytes.
std::int32_t SplitAtEquals(const char* line, Text& left, Text& right);

}  // namespace pache
