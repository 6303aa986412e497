// The GTK window system on a display of its own (tests/linux/gtk_display):
// the patch menu built from its template, the dialog manager's keys,
// message boxes and the English line under them, cross-thread calls from a
// worker, the progress window, and close requests to the main window.
#ifdef PACHE_HAVE_GTK

#include "platform/linux/ui/gtk/gtk_window_system.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/texts.h"
#include "platform/linux/launcher/window_system_choice.h"
#include "res/dialog_layout.h"
#include "res/resource.h"
#include "tests/linux/gtk_display.h"

namespace pache::gtk {
namespace {

using namespace pache::test;

// What the main window's procedure was sent.
struct MainWindowLog {
  // The window system the procedure answers through; SetUp sets it before CreateMain registers the
  // procedure.
  GtkWindowSystem* windows = nullptr;
  std::vector<std::uint32_t> messages;
};

// Records every message and hands each to DefWindowProc, except WM_DESTROY, which instead posts
// the quit message that the close tests pump for.
std::intptr_t RecordingWindowProc(void* context, WindowHandle window, std::uint32_t message,
                                  std::uintptr_t wParam, std::intptr_t lParam) {
  auto* log = static_cast<MainWindowLog*>(context);
  log->messages.push_back(message);
  if (message == WM_DESTROY) {
    log->windows->PostQuitMessage(0);
    return 0;
  }
  return log->windows->DefWindowProc(window, message, wParam, lParam);
}

// Each test opens a fresh window system on the shared Xvfb display; without a display, SetUp skips
// the test.
class GtkWindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StartDisplay()) GTEST_SKIP() << "Xvfb is not available";
    windows_ = GtkWindowSystem::Open();
    ASSERT_NE(windows_, nullptr);
    // log_ reaches RecordingWindowProc as the context pointer that CreateMain registers with the
    // class.
    log_.windows = windows_.get();
  }

  // Registers the recording procedure under the instance name, then creates and shows the main
  // window. The tests expect its log to hold WM_CREATE alone from then on until something closes
  // it.
  WindowHandle CreateMain() {
    EXPECT_TRUE(windows_->RegisterWindowClass(kInstanceName, &RecordingWindowProc, &log_));
    WindowHandle main = windows_->CreateMainWindow(kInstanceName, kMainWindowTitle);
    EXPECT_NE(main, 0u);
    windows_->ShowWindow(main, SW_SHOWNORMAL);
    return main;
  }

  // Pumps as the frame loop does until `done` holds (at most 5 s).
  bool PumpUntil(const std::function<bool()>& done, Message* quit = nullptr) {
    // Five seconds of wall time; when it runs out, PumpUntil returns false and the calling ASSERT
    // fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Message message;
      // Each round drains every queued message; a WM_QUIT is copied out only when the caller
      // passed somewhere to put it.
      while (windows_->PeekMessage(&message)) {
        if (message.message == WM_QUIT && quit != nullptr) *quit = message;
      }
      // 2 ms between rounds, so at most about 2500 rounds fit within the deadline.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::unique_ptr<GtkWindowSystem> windows_;
  MainWindowLog log_;
};

// ------------------------------------------------------------- the menu

struct MenuRun {
  GtkWindowSystem* windows = nullptr;
  // Each message the procedure handled, paired with the command id for WM_COMMAND and 0 for
  // WM_INITDIALOG.
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> messages;
  std::function<void(WindowHandle)> script;  // runs once the menu shows
};

// Behaves as the patch menu's procedure: the two buttons end the dialog,
// every other command is consumed.
bool MenuProc(void* context, WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t) {
  auto* run = static_cast<MenuRun*>(context);
  if (message == WM_INITDIALOG) {
    run->messages.push_back({message, 0});
    // Deferred so the script runs inside the dialog's modal loop, after WM_INITDIALOG has returned
    // and the dialog shows.
    Later([run, dialog] { run->script(dialog); });
    return true;
  }
  if (message == WM_COMMAND) {
    // The low 16 bits of wParam carry the command id.
    int id = static_cast<int>(wParam & 0xFFFF);
    run->messages.push_back({message, static_cast<std::uintptr_t>(id)});
    // Only these two ids end the dialog; the IDOK and IDCANCEL that keys produce are recorded and
    // consumed.
    if (id == IDC_START || id == IDC_QUIT) run->windows->EndDialog(dialog, id);
    return true;
  }
  // Any other message is left unhandled.
  return false;
}

// The script runs entirely inside DialogBox's modal loop, and its closing click on the start
// button is what lets DialogBox return.
TEST_F(GtkWindowSystemTest, MenuShowsItsTemplateAndOnlyItsButtonsEndIt) {
  WindowHandle main = CreateMain();
  MenuRun run;
  run.windows = windows_.get();
  bool mainEnabledWhileOpen = true;
  run.script = [&](WindowHandle dialog) {
    GtkWidget* window = windows_->Widget(dialog);
    GtkWidget* start = windows_->Widget(windows_->GetDialogItem(dialog, IDC_START));
    GtkWidget* quit = windows_->Widget(windows_->GetDialogItem(dialog, IDC_QUIT));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(quit, nullptr);
    ASSERT_NE(windows_->GetDialogItem(dialog, IDC_ARTWORK), 0u);
    // An id the template lacks gives the null handle.
    EXPECT_EQ(windows_->GetDialogItem(dialog, 4242), 0u);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), Utf8Of(kMainWindowTitle).c_str());
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(start)), Utf8Of(kMenuStartText));
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(quit)), Utf8Of(kMenuQuitText));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), start) << "focus on the first tab stop";
    EXPECT_FALSE(gtk_window_get_deletable(GTK_WINDOW(window))) << "no close box";
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
    EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(window))), windows_->Widget(main));
    mainEnabledWhileOpen = windows_->IsEnabled(main);
    // Sent while the menu is open; the final check finds no WM_CLOSE in the main log, so the
    // disabled main window dropped it.
    SendDelete(windows_->Widget(main));  // the disabled main window ignores it

    // The two buttons lie side by side over the artwork's lower part.
    GtkAllocation artwork, first, second;
    gtk_widget_get_allocation(windows_->Widget(windows_->GetDialogItem(dialog, IDC_ARTWORK)),
                              &artwork);
    gtk_widget_get_allocation(start, &first);
    gtk_widget_get_allocation(quit, &second);
    EXPECT_EQ(first.y, second.y);
    EXPECT_EQ(first.width, second.width);
    EXPECT_LT(first.x + first.width, second.x);
    // The buttons' top edge lies in the lower half of the artwork, and their bottom edge stays
    // inside it.
    EXPECT_GT(first.y, artwork.y + artwork.height / 2);
    EXPECT_LE(first.y + first.height, artwork.y + artwork.height);

    // The dialog manager's keys become commands; none of them ends it.
    SendKey(window, GDK_KEY_Escape, GdkModifierType(0));
    // In order, Escape, Return, keypad Enter, Alt+F4 and the close request arrive as IDCANCEL,
    // IDOK, IDOK, IDCANCEL and IDCANCEL, as the expected list below shows; the procedure consumes
    // all five.
    SendKey(window, GDK_KEY_Return, GdkModifierType(0));
    SendKey(window, GDK_KEY_KP_Enter, GdkModifierType(0));
    SendKey(window, GDK_KEY_F4, GDK_MOD1_MASK);
    SendDelete(window);
    // Still visible after all five events, so none of them ended the dialog.
    EXPECT_TRUE(gtk_widget_get_visible(window));
    gtk_button_clicked(GTK_BUTTON(start));
  };
  // DialogBox returns the id passed to EndDialog, here IDC_START from the click.
  std::intptr_t result = windows_->DialogBox(IDD_PATCH_MENU, main, &MenuProc, &run);
  EXPECT_EQ(result, IDC_START);
  // Captured inside the script: the owner is disabled while the modal menu shows and enabled again
  // once it ends.
  EXPECT_FALSE(mainEnabledWhileOpen);
  EXPECT_TRUE(windows_->IsEnabled(main)) << "enabled again once the menu ended";
  using Sent = std::pair<std::uint32_t, std::uintptr_t>;
  EXPECT_EQ(run.messages, (std::vector<Sent>{{WM_INITDIALOG, 0},
                                             {WM_COMMAND, IDCANCEL},
                                             {WM_COMMAND, IDOK},
                                             {WM_COMMAND, IDOK},
                                             {WM_COMMAND, IDCANCEL},
                                             {WM_COMMAND, IDCANCEL},
                                             {WM_COMMAND, IDC_START}}));
  EXPECT_EQ(std::count(log_.messages.begin(), log_.messages.end(), WM_CLOSE), 0);
}

// Owner 0 is accepted. A template id that does not exist, or an owner handle that names no window,
// makes DialogBox return -1 before the procedure is called, so only the first dialog's two
// messages are recorded.
TEST_F(GtkWindowSystemTest, MenuEndsWithTheQuitButtonAndUnknownDialogsFail) {
  MenuRun run;
  run.windows = windows_.get();
  run.script = [&](WindowHandle dialog) {
    gtk_button_clicked(GTK_BUTTON(windows_->Widget(windows_->GetDialogItem(dialog, IDC_QUIT))));
  };
  EXPECT_EQ(windows_->DialogBox(IDD_PATCH_MENU, 0, &MenuProc, &run), IDC_QUIT);
  EXPECT_EQ(windows_->DialogBox(999, 0, &MenuProc, &run), -1);
  EXPECT_EQ(windows_->DialogBox(IDD_PATCH_MENU, 0x7777, &MenuProc, &run), -1) << "no such owner";
  EXPECT_EQ(run.messages.size(), 2u) << "the procedure never hears of a dialog that failed";
}

// ------------------------------------------------------------- message boxes

TEST_F(GtkWindowSystemTest, BoxOnTheWindowThreadIsModalAndConfirmedByItsKeys) {
  WindowHandle main = CreateMain();
  // Four ways to confirm a one-button box: a click, Escape, Return and a close request. Owner 0
  // leaves the main window enabled, while an owner is disabled as long as the box shows.
  struct Case {
    WindowHandle owner;
    std::uint32_t flags;
    std::function<void(GtkWidget*)> confirm;
  } cases[] = {
      {0, MB_SYSTEMMODAL, [](GtkWidget* box) { gtk_button_clicked(GTK_BUTTON(FindButton(box))); }},
      {main, MB_OK | MB_SYSTEMMODAL, [](GtkWidget* box) { SendKey(box, GDK_KEY_Escape, GdkModifierType(0)); }},
      {main, MB_OK, [](GtkWidget* box) { SendKey(box, GDK_KEY_Return, GdkModifierType(0)); }},
      {main, MB_OK, [](GtkWidget* box) { SendDelete(box); }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    bool mainEnabled = true;
    GtkWidget* transientFor = nullptr;
    // Queued before MessageBox, so it runs inside the box's own modal loop once the box exists.
    Later([&] {
      GtkWidget* box = WindowTitled(Utf8Of(kCompletionCaption));
      ASSERT_NE(box, nullptr);
      CollectLabels(box, labels);
      transientFor = GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(box)));
      mainEnabled = windows_->IsEnabled(main);
      c.confirm(box);
    });
    // The text is given in code page 932 and must reach a label converted to UTF-8, with its
    // newline kept.
    EXPECT_EQ(windows_->MessageBox(c.owner, "ABC \x81`Ver 1.05\x81` line\ntwo", kCompletionCaption,
                                   c.flags),
              IDOK);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "ABC \xEF\xBD\x9EVer 1.05\xEF\xBD\x9E line\ntwo"),
              labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "OK"), labels.end());
    // A box with an owner is transient for the owner's widget; with owner 0 it is transient for
    // nothing.
    EXPECT_EQ(transientFor, c.owner == 0 ? nullptr : windows_->Widget(main));
    EXPECT_EQ(mainEnabled, c.owner == 0);
    EXPECT_EQ(WindowTitled(Utf8Of(kCompletionCaption)), nullptr) << "the box is gone";
    EXPECT_TRUE(windows_->IsEnabled(main));
  }
  // An owner handle that names no window makes MessageBox return 0 without showing a box.
  EXPECT_EQ(windows_->MessageBox(0x7777, "x", "y", MB_OK), 0) << "no such owner";
}

// MessageBox from a worker blocks that worker until the box is answered, while the window thread
// keeps pumping; the box still disables its owner.
TEST_F(GtkWindowSystemTest, WorkerBoxWaitsForItsAnswerWhileTheWindowThreadGoesOn) {
  WindowHandle main = CreateMain();
  std::atomic<int> answer{-1};
  std::thread worker([&] {
    answer = windows_->MessageBox(main, "a\nb", kCopyFailedCaption, MB_OK);
  });
  GtkWidget* box = nullptr;
  // box is assigned inside the predicate, so it holds the found window once PumpUntil returns
  // true.
  ASSERT_TRUE(PumpUntil([&] { return (box = WindowTitled(Utf8Of(kCopyFailedCaption))) != nullptr; }));
  // The frame loop keeps running; the worker keeps waiting.
  int frames = 0;
  // Twenty more pump rounds show that the worker stays blocked while the window thread runs.
  PumpUntil([&] { return ++frames == 20; });
  EXPECT_EQ(answer, -1);
  EXPECT_FALSE(windows_->IsEnabled(main));
  gtk_button_clicked(GTK_BUTTON(FindButton(box)));
  // The answer reaches the worker only through the pump, so it is waited for here before the join.
  ASSERT_TRUE(PumpUntil([&] { return answer != -1; }));
  worker.join();
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(windows_->IsEnabled(main));
}

// The texts of the box with this caption, and whether its last text
// before the button is set apart as a note.
struct BoxSeen {
  std::vector<std::string> labels;
  // True when a direct child of the box's column is a label with the dim-label style class.
  bool noteStyled = false;
};

// Labels are collected over the whole column, but the style is checked only on its direct
// children.
BoxSeen SeeBox(GtkWidget* box) {
  BoxSeen seen;
  GtkWidget* column = gtk_bin_get_child(GTK_BIN(box));
  CollectLabels(column, seen.labels);
  GList* children = gtk_container_get_children(GTK_CONTAINER(column));
  for (GList* child = children; child != nullptr; child = child->next) {
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(child->data));
    if (GTK_IS_LABEL(child->data) && gtk_style_context_has_class(style, GTK_STYLE_CLASS_DIM_LABEL))
      seen.noteStyled = true;
  }
  g_list_free(children);
  return seen;
}

// A note set with NoteForNextBox belongs to the thread that set it and to that thread's next box
// only. A later note on the same thread replaces an earlier one, a worker's note shows only under
// the worker's box, and the box uses the note up.
TEST_F(GtkWindowSystemTest, EachBoxShowsTheLineItsThreadToldUnderItsText) {
  WindowHandle main = CreateMain();
  const std::string refusal =
      "refused: line 1 of the version file C:\\Game\\version.txt is \"Sample Story\", which does "
      "not begin with this patch's title \"\u30b5\u30f3\u30d7\u30eb\u7269\u8a9e\" (TITOL=)";
  const std::string copyFailed = "copy failed: C:\\patch\\a to C:\\Game\\a: the source is missing";
  // Replaced by the next note before any box shows, so it must never appear.
  windows_->NoteForNextBox("an earlier line, replaced");
  windows_->NoteForNextBox(refusal);

  // The worker's line goes under the worker's box, and only there.
  std::atomic<int> answer{-1};
  std::thread worker([&] {
    windows_->NoteForNextBox(copyFailed);
    answer = windows_->MessageBox(main, "a\nb", kCopyFailedCaption, MB_OK);
  });
  GtkWidget* box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = WindowTitled(Utf8Of(kCopyFailedCaption))) != nullptr; }));
  BoxSeen workerBox = SeeBox(box);
  gtk_button_clicked(GTK_BUTTON(FindButton(box, "OK")));
  ASSERT_TRUE(PumpUntil([&] { return answer != -1; }));
  worker.join();
  // The box text comes first, then the note, then the button label.
  EXPECT_EQ(workerBox.labels, (std::vector<std::string>{"a\nb", copyFailed, "OK"}));
  EXPECT_TRUE(workerBox.noteStyled);

  // The window thread's box: its Japanese text as it is, its own line
  // below; a later box without a line of its own shows none.
  std::vector<BoxSeen> seen;
  // Two boxes from the window thread: the first takes the refusal noted above, and the second
  // finds no note left.
  for (int i = 0; i < 2; ++i) {
    Later([&] {
      GtkWidget* shown = WindowTitled(Utf8Of(kWarningCaption));
      ASSERT_NE(shown, nullptr);
      seen.push_back(SeeBox(shown));
      gtk_button_clicked(GTK_BUTTON(FindButton(shown, "OK")));
    });
    EXPECT_EQ(windows_->MessageBox(0, kWrongTitleText, kWarningCaption, MB_SYSTEMMODAL), IDOK);
  }
  ASSERT_EQ(seen.size(), 2u);
  // The note appears exactly as given; only the box text is converted from code page 932.
  EXPECT_EQ(seen[0].labels, (std::vector<std::string>{Utf8Of(kWrongTitleText), refusal, "OK"}));
  EXPECT_EQ(seen[1].labels, (std::vector<std::string>{Utf8Of(kWrongTitleText), "OK"}));
  EXPECT_FALSE(seen[1].noteStyled);
}

// ------------------------------------------------------------- progress

// What the progress window of `main` shows: its texts and its bar.
struct ProgressSeen {
  std::vector<std::string> labels;
  // Stays -1 when the window has no progress bar.
  double fraction = -1;
  std::string barText;
};

// Reads the labels under the window's child, plus the bar's fraction and text; the defaults remain
// when no bar is found.
ProgressSeen SeeProgress(GtkWidget* window) {
  ProgressSeen seen;
  CollectLabels(gtk_bin_get_child(GTK_BIN(window)), seen.labels);
  GtkWidget* bar = FindWidget(window, GTK_TYPE_PROGRESS_BAR);
  if (bar == nullptr) return seen;
  seen.fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar));
  const char* text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(bar));
  seen.barText = text != nullptr ? text : "";
  return seen;
}

// ProgressWidget stays null until a worker's count has been pumped. Then a single visible,
// non-modal progress window, transient for main, shows the main window's title as its label and
// count / total on the bar; 12 / 30 gives fraction 0.4.
TEST_F(GtkWindowSystemTest, ProgressWindowShowsTheTitleAndTheWorkersCountUntilTheWindowThreadsBox) {
  WindowHandle main = CreateMain();
  EXPECT_TRUE(windows_->SetWindowText(main, kTitleWaiting));
  EXPECT_EQ(windows_->ProgressWidget(main), nullptr) << "nothing counted yet";

  // The worker does not wait for its count, which the window thread's pump
  // shows.
  std::thread([&] { windows_->ShowProgress(main, 0, 30, ""); }).join();
  EXPECT_EQ(windows_->ProgressWidget(main), nullptr);
  std::atomic<bool> counted{false};
  std::thread worker([&] {
    // From a worker, SetWindowText waits for the pump, so counted turns true only after PumpUntil
    // has run both calls.
    windows_->SetWindowText(main, "data\\voice01.dat");
    windows_->ShowProgress(main, 12, 30, "data\\voice01.dat");
    counted = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return counted.load(); }));
  worker.join();
  GtkWidget* progress = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    progress = windows_->ProgressWidget(main);
    return progress != nullptr && SeeProgress(progress).barText == "12 / 30";
  }));
  // Exactly one progress window exists, and it is the one ProgressWidget returns.
  EXPECT_EQ(WindowsNamed("pache-progress"), std::vector<GtkWidget*>{progress});
  EXPECT_TRUE(gtk_widget_get_visible(progress));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(progress)), Utf8Of(kMainWindowTitle).c_str());
  EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(progress))), windows_->Widget(main));
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(progress)));
  ProgressSeen seen = SeeProgress(progress);
  EXPECT_EQ(seen.labels, std::vector<std::string>{"data\\voice01.dat"});
  EXPECT_DOUBLE_EQ(seen.fraction, 0.4);
  EXPECT_EQ(seen.barText, "12 / 30");
  // The main window keeps its title for the taskbar.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(windows_->Widget(main))), "data\\voice01.dat");

  // A failed copy's box, from the worker: the window stays.
  std::atomic<int> answer{-1};
  std::thread failure([&] { answer = windows_->MessageBox(main, "a\nb", kCopyFailedCaption, MB_OK); });
  GtkWidget* box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = WindowTitled(Utf8Of(kCopyFailedCaption))) != nullptr; }));
  // The worker's box leaves the progress window in place.
  EXPECT_EQ(windows_->ProgressWidget(main), progress);
  gtk_button_clicked(GTK_BUTTON(FindButton(box)));
  ASSERT_TRUE(PumpUntil([&] { return answer != -1; }));
  failure.join();

  EXPECT_TRUE(windows_->SetWindowText(main, kTitleFinished));
  // The progress window's label follows the main window's title, converted to UTF-8.
  EXPECT_EQ(SeeProgress(progress).labels, std::vector<std::string>{Utf8Of(kTitleFinished)});
  windows_->ShowProgress(main, 30, 30, "story.exe");
  // A count from the window thread shows without pumping: 30 of 30 is 1.0.
  EXPECT_DOUBLE_EQ(SeeProgress(progress).fraction, 1.0) << "on the window thread: at once";

  // The completion box, from the window thread, ends it.
  bool goneWhenTheBoxShowed = false;
  // Runs inside the completion box's loop; by then the progress window must already be gone.
  Later([&] {
    goneWhenTheBoxShowed =
        windows_->ProgressWidget(main) == nullptr && WindowsNamed("pache-progress").empty();
    gtk_button_clicked(GTK_BUTTON(FindButton(WindowTitled(Utf8Of(kCompletionCaption)))));
  });
  // A box from the window thread ends the progress window before the box shows.
  EXPECT_EQ(windows_->MessageBox(main, "done", kCompletionCaption, MB_OK | MB_SYSTEMMODAL), IDOK);
  EXPECT_TRUE(goneWhenTheBoxShowed);
  EXPECT_EQ(log_.messages, std::vector<std::uint32_t>{WM_CREATE}) << "no close request";
}

// Each way of closing runs on a fresh window system and main window. Closing the progress window
// is ignored while a worker's box is open over main; otherwise it reaches main as WM_CLOSE
// followed by WM_DESTROY, and the progress window goes with it.
TEST_F(GtkWindowSystemTest, ClosingTheProgressWindowIsACloseRequestToTheMainWindow) {
  const std::function<void(GtkWidget*)> closes[] = {
      [](GtkWidget* window) { SendDelete(window); },
      [](GtkWidget* window) { SendKey(window, GDK_KEY_F4, GDK_MOD1_MASK); },
  };
  for (const auto& close : closes) {
    // Assigning the fresh window system releases the previous one, and log_ is reset to point at
    // the new one.
    windows_ = GtkWindowSystem::Open();
    log_ = MainWindowLog{windows_.get(), {}};
    WindowHandle main = CreateMain();
    windows_->ShowProgress(main, 1, 3, "a.dat");
    GtkWidget* progress = windows_->ProgressWidget(main);
    ASSERT_NE(progress, nullptr);

    // While a box is open over the main window, it cannot be closed.
    std::atomic<int> answer{-1};
    std::thread failure([&] { answer = windows_->MessageBox(main, "x", kCopyFailedCaption, MB_OK); });
    GtkWidget* box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = WindowTitled(Utf8Of(kCopyFailedCaption))) != nullptr; }));
    // Ignored: the log below still holds WM_CREATE alone.
    close(progress);
    gtk_button_clicked(GTK_BUTTON(FindButton(box)));
    ASSERT_TRUE(PumpUntil([&] { return answer != -1; }));
    failure.join();
    EXPECT_EQ(log_.messages, std::vector<std::uint32_t>{WM_CREATE});

    close(progress);
    Message quit;
    // PumpUntil fills quit in when WM_QUIT arrives; wParam 0 is the code the recording procedure
    // passed to PostQuitMessage.
    ASSERT_TRUE(PumpUntil([&] { return quit.message == WM_QUIT; }, &quit));
    EXPECT_EQ(quit.wParam, 0u);
    EXPECT_EQ(log_.messages, (std::vector<std::uint32_t>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(windows_->Widget(main), nullptr);
    EXPECT_TRUE(WindowsNamed("pache-progress").empty()) << "gone with its main window";
    // A count for the gone window shows nothing, and does not wait.
    std::thread([&] { windows_->ShowProgress(main, 2, 3, "b.dat"); }).join();
    EXPECT_TRUE(WindowsNamed("pache-progress").empty());
  }
}

// ------------------------------------------------------------- the main window

TEST_F(GtkWindowSystemTest, WorkerTitleWaitsForThePumpAndShowsInJapanese) {
  WindowHandle main = CreateMain();
  GtkWidget* window = windows_->Widget(main);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), Utf8Of(kMainWindowTitle).c_str());
  // The main window has no decorations but keeps its taskbar entry.
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(window)));
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(window)));

  std::atomic<bool> done{false};
  bool set = false;
  std::thread worker([&] {
    set = windows_->SetWindowText(main, kTitleWaiting);
    done = true;
  });
  // After 50 ms without pumping, the worker's SetWindowText must still be blocked and the title
  // unchanged.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done) << "the title is set by the window thread's pump";
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), Utf8Of(kMainWindowTitle).c_str());
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(set);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), Utf8Of(kTitleWaiting).c_str());
  // From the window thread itself, the title changes without any pumping.
  EXPECT_TRUE(windows_->SetWindowText(main, kTitleFinished)) << "on the window thread: at once";
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), Utf8Of(kTitleFinished).c_str());
}

// A delete event on the main window reaches the procedure as WM_CLOSE, then WM_DESTROY. Afterwards
// the handle resolves to no widget, and calls on it return false from any thread.
TEST_F(GtkWindowSystemTest, CloseRequestDestroysTheWindowAndQuits) {
  WindowHandle main = CreateMain();
  SendDelete(windows_->Widget(main));
  Message quit;
  ASSERT_TRUE(PumpUntil([&] { return quit.message == WM_QUIT; }, &quit));
  EXPECT_EQ(quit.wParam, 0u);
  EXPECT_EQ(log_.messages, (std::vector<std::uint32_t>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
  EXPECT_EQ(windows_->Widget(main), nullptr);
  // Calls on the gone window fail at once, also from another thread.
  bool set = true;
  std::thread([&] { set = windows_->SetWindowText(main, "x"); }).join();
  EXPECT_FALSE(set);
  // With the main window gone, nothing of its class can be brought to the front.
  EXPECT_FALSE(windows_->BringOwnWindowToFront(kInstanceName));
}

TEST_F(GtkWindowSystemTest, AltF4OnTheMainWindowIsACloseRequest) {
  WindowHandle main = CreateMain();
  SendKey(windows_->Widget(main), GDK_KEY_F4, GDK_MOD1_MASK);
  Message quit;
  ASSERT_TRUE(PumpUntil([&] { return quit.message == WM_QUIT; }, &quit));
  EXPECT_EQ(log_.messages.back(), WM_DESTROY);
}

// BringOwnWindowToFront is called from another thread and answers only through the window thread's
// pump: 1 for the registered class, 0 for a class nobody registered.
TEST_F(GtkWindowSystemTest, AnotherCopyReachesTheMainWindowByItsClass) {
  EXPECT_FALSE(windows_->BringOwnWindowToFront(kInstanceName)) << "no main window yet";
  CreateMain();
  // Both stay -1 until the thread stores its answer.
  std::atomic<int> brought{-1}, other{-1};
  std::thread channel([&] {
    other = windows_->BringOwnWindowToFront("another");
    brought = windows_->BringOwnWindowToFront(kInstanceName);
  });
  ASSERT_TRUE(PumpUntil([&] { return brought != -1; }));
  channel.join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(brought, 1);
}

// While the progress window shows, bringing the program to the front activates the progress
// window, taking the keyboard from another window that held it.
TEST_F(GtkWindowSystemTest, AnotherCopyBringsTheProgressWindowWhileItShows) {
  WindowHandle main = CreateMain();
  windows_->ShowProgress(main, 1, 3, "a.dat");
  GtkWidget* progress = windows_->ProgressWidget(main);
  ASSERT_NE(progress, nullptr);
  // Another program's window has the keyboard.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  // Waits until the other window is active, so the activation checked below is a real change.
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(other)) != FALSE; }));
  std::atomic<int> brought{-1};
  std::thread channel([&] { brought = windows_->BringOwnWindowToFront(kInstanceName); });
  ASSERT_TRUE(PumpUntil([&] { return brought != -1; }));
  channel.join();
  EXPECT_EQ(brought, 1);
  EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(progress)) != FALSE; }));
  gtk_widget_destroy(other);
}

// ------------------------------------------------------------- the choice

TEST(WindowSystemChoice, GtkForItsNameOrForADisplay) {
  // StartDisplay is needed only for its DISPLAY value; each case then sets or clears DISPLAY and
  // PACHE_UI itself.
  ASSERT_TRUE(StartDisplay()) << "Xvfb is not available";
  const std::string display = std::getenv("DISPLAY");
  enum Chosen { Gtk, Headless };
  struct Case {
    const char* ui;  // null: unset
    bool displaySet;
    Chosen chosen;
  } cases[] = {
      // GTK is not opened without a display, also once it has started.
      {"gtk", false, Headless},
      {nullptr, true, Gtk},
      {"gtk", true, Gtk},
      {"headless", true, Headless},
      {nullptr, false, Headless},
      {"", false, Headless},
      {"gtk", false, Headless},
  };
  // GTK is chosen only in the cases where DISPLAY is set and PACHE_UI is unset or gtk; every case
  // without DISPLAY gives headless, including gtk asked for again after GTK has started.
  for (const Case& c : cases) {
    if (c.ui != nullptr) setenv("PACHE_UI", c.ui, 1); else unsetenv("PACHE_UI");
    if (c.displaySet) setenv("DISPLAY", display.c_str(), 1); else unsetenv("DISPLAY");
    std::unique_ptr<linux::LinuxWindowSystem> windows = linux::ChooseWindowSystem();
    ASSERT_NE(windows, nullptr);
    // The choice is read from the dynamic type of what ChooseWindowSystem returned.
    const bool isGtk = dynamic_cast<GtkWindowSystem*>(windows.get()) != nullptr;
    EXPECT_EQ(isGtk, c.chosen == Gtk) << (c.ui ? c.ui : "(unset)") << " " << c.displaySet;
  }
  // Leaves DISPLAY as StartDisplay set it and PACHE_UI unset for the tests that follow.
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("PACHE_UI");
}

}  // namespace
}  // namespace pache::gtk

#endif  // PACHE_HAVE_GTK
