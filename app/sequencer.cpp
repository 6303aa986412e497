/*
 * Advances a patch run by one step per call through session.sequencerState. StartWorker launches
 * the copy worker on a thread of its own. WaitWorker polls the worker's done flag and, once it
 * reads 1, applies the registry section and updates the install log. Report posts the summary
 * finding and the completion box, and Quit posts the quit message. Each call does one state's
 * work, so the frame loop must keep calling it until WM_QUIT ends the run.
 */
#include "app/sequencer.h"

#include <atomic>

#include "app/texts.h"
#include "apply/copy_worker.h"
#include "apply/install_log.h"
#include "apply/registry_update.h"
#include "data/paths.h"

namespace pache {

namespace {

void RunCopyWorker(void* argument) {
  // The pointer is the session that StartCopyWorker hands to StartThread, so the worker and the
  // main thread share this one record.
  PatchSession& session = *static_cast<PatchSession*>(argument);
  CopyWorkerMain(session, session.worker);
}

void StartCopyWorker(PatchSession& session) {
  WindowSystem& windows = session.platform.windows;
  windows.SetWindowText(session.mainWindow, kTitleWaiting);
  if (session.platform.system.StartThread(RunCopyWorker, &session)) {
    session.sequencerState = WaitWorker;
    return;
  }
  // Without a worker no done flag ever comes: say so and end the run;
  // nothing has been changed yet.
  Finding finding;
  finding.kind = FindingKind::WorkerNotStarted;
  session.platform.system.ReportFinding(finding);
  windows.MessageBox(session.mainWindow, kWorkerStartFailedText, kCopyFailedCaption,
                     MB_OK | MB_SYSTEMMODAL);
  session.sequencerState = Quit;
}

void ReportCompletion(PatchSession& session) {
  Finding summary;
  summary.kind = FindingKind::RunFinished;
  summary.path = session.fileName;
  summary.tally = &session.tally;
  session.platform.system.ReportFinding(summary);
  WindowSystem& windows = session.platform.windows;
  windows.SetWindowText(session.mainWindow, kTitleFinished);
  Text message = {};
  FormatText(message, sizeof message, kCompletionFormat, session.title, session.version);
  windows.MessageBox(session.mainWindow, message, kCompletionCaption, MB_OK | MB_SYSTEMMODAL);
}

}  // namespace

void PatchSequencerStep(PatchSession& session) {
  switch (session.sequencerState) {
    case StartWorker:
      StartCopyWorker(session);
      break;
    case WaitWorker:
      // The acquire load pairs with the worker's release store, so everything the worker wrote
      // into the session is seen before the registry and log steps read it.
      if (session.worker.done.load(std::memory_order_acquire) == 1) {
        ApplyRegistrySection(session);
        UpdateInstallLog(session);
        session.sequencerState = Report;
      }
      break;
    case Report:
      ReportCompletion(session);
      session.sequencerState = Quit;
      break;
    case Quit:
      session.platform.windows.PostQuitMessage(0);
      break;
    default:
      break;
  }
}

}  // namespace pache
