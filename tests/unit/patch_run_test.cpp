// Whole runs of the program on the fake machine: start-up, install check,
// menu, frames, copy worker, registry and install log, and every way a run
// ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/sequencer.h"
#include "app/texts.h"
#include "apply/copy_worker.h"
#include "check/install_check.h"
#include "app/win_main.h"
#include "tests/unit/patch_machine.h"
#include "tests/unit/system_texts.h"

namespace pache {
namespace {

using namespace machine;

// Expected completion box text: the sample title and Ver 1.03 among fixed bytes, compared byte for
// byte.
const std::string kCompletionText =
    "Sample Story \x81`Ver 1.03\x81` "
    "\x82\xD6\x82\xCC\x8DX\x90V\x82\xF0\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81"
    "B";

// Fixture for whole runs on one fake machine.
class PatchRun : public ::testing::Test {
 protected:
  // A worker left running by a closed main window stops with the process,
  // before the session goes.
  void TearDown() override { fake.EndProcess(); }

  int Run() { return WinMain(session, SW_SHOWNORMAL); }

  // Sleeps recorded off the main thread, in the order they were taken.
  std::vector<std::uint32_t> WorkerSleeps() const {
    std::vector<std::uint32_t> sleeps;
    for (const SleepRecord& sleep : fake.system.sleeps()) {
      if (!sleep.mainThread) sleeps.push_back(sleep.milliseconds);
    }
    return sleeps;
  }

  FakePlatform fake;
  // Declared after fake, so it is built on the fake's platform and destroyed before the fake.
  PatchSession session{fake.platform()};
};

TEST_F(PatchRun, UpdatesTheSampleProduct) {
  InstallSample(fake);
  EXPECT_EQ(Run(), 0);

  // One title per copied file, given by its target path relative to the install directory; the
  // folder line data\voice adds no title.
  EXPECT_EQ(fake.windows.titles(),
            (std::vector<std::string>{expected::kMainWindowTitle, expected::kTitleWaiting, "data\\voice\\voice01.dat",
                                      "story.exe", expected::kTitleFinished}));
  // The copy line without '=' only creates the folder, before voice01.dat is copied into it.
  EXPECT_TRUE(fake.files.IsFolder("C:\\Game\\data\\voice"));
  EXPECT_EQ(fake.files.Content("C:\\Game\\data\\voice\\voice01.dat"), "voice 01");
  EXPECT_EQ(fake.files.Content("C:\\Game\\story.exe"), "story 1.03");
  // The overwritten story.exe ends with normal attributes.
  EXPECT_EQ(fake.files.Attributes("C:\\Game\\story.exe"), FILE_ATTRIBUTE_NORMAL);

  auto version = fake.registry.Value(HKEY_LOCAL_MACHINE, kGameKey, "Version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->type, REG_SZ);
  // REG_SZ is stored with its terminating zero, hence 5 bytes for 1.03.
  EXPECT_EQ(version->bytes, std::string("1.03\0", 5));

  // Old entries, then the whole block of 3 lines x 256 bytes, scrambled.
  std::string added =
      "C:\\Game\\data\\voice\\voice01.dat\n\nC:\\Game\\story.exe\n\n<END>\n\n";
  // added is 58 bytes (32 + 19 + 7), so 710 zero bytes fill the 768-byte block. The folder line
  // logs no entry but still counts among the three lines.
  std::string expected = kOldLogEntries + added + std::string(3 * 256 - added.size(), '\0');
  EXPECT_EQ(fake.files.Content(kLogPath), Scrambled(expected));
  EXPECT_EQ(fake.files.Attributes(kLogPath), FILE_ATTRIBUTE_HIDDEN);

  ASSERT_EQ(fake.windows.messageBoxes().size(), 1u);
  const MessageBoxRecord done = fake.windows.messageBoxes()[0];
  EXPECT_EQ(done.text, kCompletionText);
  EXPECT_EQ(done.caption, expected::kCompletionCaption);
  EXPECT_EQ(done.flags, MB_OK | MB_SYSTEMMODAL);
  // The completion box belongs to the main window, unlike the refusal boxes, which have no owner.
  EXPECT_EQ(done.owner, fake.windows.mainWindow());

  // One pause per line of the section, the closing line included.
  EXPECT_EQ(WorkerSleeps(), (std::vector<std::uint32_t>{100, 100, 100, 100}));
  // The run posts exactly one quit, with code 0.
  EXPECT_EQ(fake.windows.quitCodes(), std::vector<int>{0});
  // Only the version file's bytes are left to the process's end.
  EXPECT_EQ(fake.system.liveBlocks(), 1);
  EXPECT_EQ(fake.system.badReleases(), 0);
}

// Each case breaks one part of the sample machine before WinMain. The run must then refuse with a
// single system-modal box and one matching finding, before any menu, frame or change.
TEST(PatchRunRefusal, ShowsOneBoxAndTouchesNothing) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> change;
    std::string text;
    const char* caption;
    FindingKind finding;  // also told besides the box
    std::string path;
  } cases[] = {
      {"no definition", [](FakePlatform& f) { f.files.Remove("C:\\patch\\PACH.suk"); },
       std::string("PACH.suk") + (expected::kMissingFileFormat + 2), expected::kWarningCaption,
       FindingKind::DefinitionNotLoaded, "PACH.suk"},
      {"not registered",
       [](FakePlatform& f) {
         // The key exists but has no InstallDir value, and DIR_REG now points there, so the
         // install directory cannot be read; the finding still names PACH.suk.
         f.registry.AddKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other");
         // Overwrites the PACH.suk that InstallSample stored.
         f.files.AddFile("C:\\patch\\PACH.suk", Scrambled([] {
                           Definition d;
                           d.installDirRef = "2SOFTWARE\\Other-InstallDir";
                           return d.Text();
                         }()));
       },
       expected::kNotInstalledText, expected::kNotInstalledCaption, FindingKind::InstallDirNotRead, "PACH.suk"},
      {"no version file", [](FakePlatform& f) { f.files.Remove("C:\\Game\\version.txt"); },
       std::string("C:\\Game\\version.txt") + (expected::kVersionFileMissingFormat + 2), expected::kWarningCaption,
       FindingKind::VersionFileNotLoaded, "C:\\Game\\version.txt"},
      {"other title",
       [](FakePlatform& f) { f.files.AddFile("C:\\Game\\version.txt", "Other Story\r\n1.02\r\n"); },
       expected::kWrongTitleText, expected::kWarningCaption, FindingKind::TitleDiffers, "C:\\Game\\version.txt"},
      {"same version",
       [](FakePlatform& f) { f.files.AddFile("C:\\Game\\version.txt", "Sample Story\r\n1.03\r\n"); },
       expected::kSameVersionText, expected::kThanksCaption, FindingKind::SameVersion, "C:\\Game\\version.txt"},
      {"higher version",
       [](FakePlatform& f) { f.files.AddFile("C:\\Game\\version.txt", "Sample Story\r\n1.04\r\n"); },
       expected::kHigherVersionText, expected::kThanksCaption, FindingKind::HigherVersion, "C:\\Game\\version.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    InstallSample(fake);
    c.change(fake);
    PatchSession session(fake.platform());
    // A refused run still returns 0.
    EXPECT_EQ(WinMain(session, SW_SHOWNORMAL), 0);

    ASSERT_EQ(fake.windows.messageBoxes().size(), 1u);
    const MessageBoxRecord box = fake.windows.messageBoxes()[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, c.caption);
    // Owner 0: no main window exists yet when the refusal is shown.
    EXPECT_EQ(box.owner, 0u);
    EXPECT_EQ(box.flags, MB_SYSTEMMODAL);
    auto findings = fake.system.findings();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].finding.kind, c.finding);
    EXPECT_EQ(findings[0].path, c.path);
    EXPECT_TRUE(fake.windows.dialogs().empty());
    EXPECT_TRUE(fake.system.mainThreadSleeps().empty()) << "no frame ran";
    EXPECT_EQ(ChangingCalls(fake), 0);
    EXPECT_EQ(fake.system.badReleases(), 0);
  }
}

// The frame that finds the worker done runs the registry and log updates
// itself; the frames before it change nothing.
TEST(PatchSequencer, UpdatesInTheFrameThatSeesDone) {
  // Drives the sequencer one step at a time, without WinMain or a worker thread.
  FakePlatform fake;
  InstallSample(fake);
  PatchSession session(fake.platform());
  // sourceDir is filled from the fake's current directory, C:\patch, which holds PACH.suk, before
  // the check runs.
  session.platform.files.GetCurrentDirectory(session.sourceDir, sizeof session.sourceDir);
  ASSERT_TRUE(CheckInstallation(session));
  // WaitWorker with no thread started: worker.done is still 0, so this step writes no registry
  // value.
  session.sequencerState = WaitWorker;
  PatchSequencerStep(session);
  EXPECT_TRUE(fake.registry.writes().empty());

  // Running the worker body to its end on this thread sets done without any race.
  CopyWorkerMain(session, session.worker);  // here on the main thread
  ASSERT_EQ(session.worker.done.load(), 1);
  PatchSequencerStep(session);
  // Compared with its terminating zero, as it is stored.
  EXPECT_EQ(RegistryText(fake, "Version"), std::string("1.03", 5));
  EXPECT_NE(DecodedLog(fake), OldLog());
  // Once the updates ran, the sequencer moves on to Report.
  EXPECT_EQ(session.sequencerState, Report);
}

TEST(PatchRunMenu, StartsOrQuitsTheUpdate) {
  struct Case {
    const char* name;
    DialogScript script;
    bool updates;
    std::intptr_t result;       // what ends the dialog (written out)
    std::size_t commands;       // WM_COMMANDs that reached the menu
  } cases[] = {
      // Enter, Escape and Alt+F4 arrive as IDOK and IDCANCEL: the menu stays
      // until the start button (1009) ends it.
      {"start", DialogScript().Command(IDOK).Command(IDCANCEL).Start(), true, 1009, 3},
      {"quit", DialogScript().Quit(), false, 1034, 1},
      {"cannot be shown", DialogScript::CannotShow(), true, -1, 0},
  };
  // In the cannot-be-shown case the dialog ends with -1 and the update still runs, as after the
  // start button.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    InstallSample(fake);
    fake.windows.ScriptDialog(c.script);
    PatchSession session(fake.platform());
    EXPECT_EQ(WinMain(session, SW_SHOWNORMAL), 0);
    // Ends the fake process so that a worker started by this run stops before this iteration's
    // fake goes out of scope.
    fake.EndProcess();

    ASSERT_EQ(fake.windows.dialogs().size(), 1u);
    const DialogRecord menu = fake.windows.dialogs()[0];
    EXPECT_EQ(menu.result, c.result);
    std::size_t commands = 0;
    // Counts WM_COMMAND messages; the bool adds 0 or 1.
    for (const DialogMessage& m : menu.messages) commands += m.message == WM_COMMAND;
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(fake.files.Content("C:\\Game\\story.exe"), c.updates ? "story 1.03" : "story 1.02");
    EXPECT_EQ(RegistryText(fake, "Version"), std::string(c.updates ? "1.03" : "1.02", 5));
    if (!c.updates) {
      // Quitting from the menu changes no file or registry value.
      EXPECT_EQ(ChangingCalls(fake), 0);
      // The menu's pauses for WM_INITDIALOG and the command; no frame.
      EXPECT_EQ(fake.system.mainThreadSleeps(), std::vector<std::uint32_t>(2, 5));
    }
  }
}

TEST(PatchRunMenu, ShowsTheArtworkAndConsumesOtherMessages) {
  FakePlatform fake;
  InstallSample(fake);
  // IDCANCEL is ignored, WM_TIMER is consumed, WM_PAINT is left unhandled for default processing,
  // and command 1009 ends the menu.
  fake.windows.ScriptDialog(DialogScript()
                                .Command(IDCANCEL)
                                .Send(WM_TIMER)
                                .Send(WM_PAINT)
                                .Command(1009));
  PatchSession session(fake.platform());
  WinMain(session, SW_SHOWNORMAL);
  fake.EndProcess();

  ASSERT_EQ(fake.windows.dialogs().size(), 1u);
  const DialogRecord menu = fake.windows.dialogs()[0];
  // The menu is dialog 101, owned by the main window.
  EXPECT_EQ(menu.dialogId, 101);
  EXPECT_EQ(menu.owner, fake.windows.mainWindow());
  EXPECT_EQ(menu.result, 1009);
  std::vector<std::pair<std::uint32_t, bool>> handled;
  for (const DialogMessage& m : menu.messages) handled.emplace_back(m.message, m.handled);
  EXPECT_EQ(handled, (std::vector<std::pair<std::uint32_t, bool>>{{WM_INITDIALOG, true},
                                                                   {WM_COMMAND, true},
                                                                   {WM_TIMER, true},
                                                                   {WM_PAINT, false},
                                                                   {WM_COMMAND, true}}));
  std::vector<std::pair<int, int>> shown;
  for (const ShowWindowCall& call : fake.windows.showCalls()) {
    // Calls with itemId 0 are left out; the menu's items 1032 and then 1009 are shown, in that
    // order.
    if (call.itemId != 0) shown.emplace_back(call.itemId, call.command);
  }
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{1032, SW_SHOW}, {1009, SW_SHOW}}));
  // 5 ms for every message that reached the menu, before the first frame.
  std::vector<std::uint32_t> sleeps = fake.system.mainThreadSleeps();
  // Five messages reached the menu, each followed by a 5 ms pause; any later sleeps belong to
  // frames.
  ASSERT_GE(sleeps.size(), 5u);
  EXPECT_EQ(std::vector<std::uint32_t>(sleeps.begin(), sleeps.begin() + 5),
            std::vector<std::uint32_t>(5, 5));
}

// Closing the main window during the copy keeps the files already copied but skips the registry
// and log updates and the completion box.
TEST(PatchRunClose, WhileCopyingKeepsCopiedFilesAndChangesNothingElse) {
  struct Case {
    const char* name;
    int titleChanges;  // the close comes after this many title changes
    bool workerFinishes;
    const char* story;
  } cases[] = {
      // Change 2 is the worker's title after its first copy, where the end
      // of the process stops it.
      {"worker stopped at its first copy", 2, false, "story 1.02"},
      // Change 3 follows its last copy: the worker goes on and sets done
      // before the main thread meets the close, which still ends the run
      // before any frame could take done for an update.
      {"worker done when the close is met", 3, true, "story 1.03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    PatchSession session(fake.platform());
    InstallSample(fake);
    fake.windows.CloseAfterTitleChanges(c.titleChanges, c.workerFinishes);
    EXPECT_EQ(WinMain(session, SW_SHOWNORMAL), 0);
    if (c.workerFinishes) {
      EXPECT_EQ(session.worker.done.load(), 1);
    }

    EXPECT_EQ(fake.files.Content("C:\\Game\\data\\voice\\voice01.dat"), "voice 01");
    EXPECT_EQ(fake.files.Content("C:\\Game\\story.exe"), c.story);
    // The Version value and the log keep their 1.02 state in both cases.
    EXPECT_EQ(RegistryText(fake, "Version"), std::string("1.02", 5));
    EXPECT_EQ(DecodedLog(fake), OldLog());
    EXPECT_TRUE(fake.windows.messageBoxes().empty());
    EXPECT_EQ(fake.windows.quitCodes(), std::vector<int>{0});
    // A worker that may still run keeps the definition text and the log
    // block; a finished one leaves only the version file's.
    EXPECT_EQ(fake.system.liveBlocks(), c.workerFinishes ? 1 : 3);
    EXPECT_EQ(fake.system.badReleases(), 0);
    // There is no fixture here, so each iteration ends its own fake process, stopping any worker
    // left running.
    fake.EndProcess();
  }
}

// A failed thread start is reported in a box owned by the main window, and nothing on the machine
// changes.
TEST_F(PatchRun, WorkerThatCannotStartEndsTheRunUnchanged) {
  InstallSample(fake);
  fake.faults.system.FailAll(SystemCall::StartThread);
  EXPECT_EQ(Run(), 0);

  ASSERT_EQ(fake.windows.messageBoxes().size(), 1u);
  EXPECT_EQ(fake.windows.messageBoxes()[0].text, expected::kWorkerStartFailedText);
  EXPECT_EQ(fake.windows.messageBoxes()[0].caption, expected::kCopyFailedCaption);
  EXPECT_EQ(fake.windows.messageBoxes()[0].owner, fake.windows.mainWindow());
  EXPECT_EQ(ChangingCalls(fake), 0);
  // One block stays live, as after a complete run.
  EXPECT_EQ(fake.system.liveBlocks(), 1);
}

// Both platforms share one desktop, so the second run sees the first's instance; the first run
// starts the second from inside its menu script.
TEST(SecondInstance, BringsTheFirstToTheFrontAndEndsSilently) {
  for (bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "minimised" : "open");
    FakeDesktop desktop;
    FakePlatform first(desktop);
    FakePlatform second(desktop);
    InstallSample(first);
    first.windows.SetMinimised(minimised);
    int secondCode = -1;
    // While the first run's menu is open, the script starts a second WinMain and then quits the
    // menu.
    first.windows.ScriptDialog(DialogScript()
                                   .Run([&] {
                                     PatchSession copy(second.platform());
                                     secondCode = WinMain(copy, SW_SHOWNORMAL);
                                   })
                                   .Quit());
    PatchSession session(first.platform());
    EXPECT_EQ(WinMain(session, SW_SHOWNORMAL), 0);

    EXPECT_EQ(secondCode, 0);
    // The second run ends with 0 and shows no window or box; it only reports AnotherCopyRuns.
    EXPECT_EQ(second.windows.mainWindow(), 0u);
    EXPECT_TRUE(second.windows.messageBoxes().empty());
    ASSERT_EQ(second.system.findings().size(), 1u);
    EXPECT_EQ(second.system.findings()[0].finding.kind, FindingKind::AnotherCopyRuns);
    ASSERT_EQ(first.windows.frontRequests().size(), 1u);
    EXPECT_EQ(first.windows.frontRequests()[0].popup, PopupKind::Dialog);
    // The first run's menu dialog is brought forward once, and its window is restored only when it
    // was minimised.
    EXPECT_EQ(first.windows.frontRequests()[0].restored, minimised);
  }
}

TEST(SecondInstance, EndsSilentlyBeforeTheFirstHasAWindow) {
  FakeDesktop desktop;
  FakePlatform first(desktop);
  FakePlatform second(desktop);
  PatchSession firstSession(first.platform());
  // The first session claims the instance name without creating any window.
  ASSERT_TRUE(EnsureSingleInstance(firstSession, kInstanceName));

  PatchSession session(second.platform());
  EXPECT_EQ(WinMain(session, SW_SHOWNORMAL), 0);
  // With no window of the first run to find, the second run's attempt to bring it forward fails,
  // and the second run still ends with 0.
  EXPECT_EQ(second.windows.bringToFrontResults(), std::vector<bool>{false});
  EXPECT_EQ(second.windows.mainWindow(), 0u);
}

}  // namespace
}  // namespace pache
