// The window system cases of tests/contract/ run against the fake that the
// core's unit tests stand on, the headless window system, and the GTK one
// on a display of its own: the core may rely on what they all do alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/ui/headless/headless_window_system.h"
#include "platform/linux/wine/codepage.h"
#include "res/dialog_template.h"
#include "res/resource.h"
#include "tests/contract/window_system_cases.h"
#include "tests/linux/captured_stream.h"
#include "tests/fake/fake_platform.h"
#ifdef PACHE_HAVE_GTK
#include "platform/linux/ui/gtk/gtk_window_system.h"
#include "tests/linux/gtk_display.h"
#endif

namespace pache {
namespace {

using namespace contract;
using test::Contents;

// Adapts the fake window system to Screen by reading back what it recorded (titles, progress
// records, message boxes) and by scripting its dialogs.
class FakeScreen : public Screen {
 public:
  WindowSystem& windows() override { return fake_.windows; }
  std::string Title(WindowHandle) override {
    std::vector<std::string> titles = fake_.windows.titles();
    // The window handle is ignored: the latest title of any window wins, and no title gives an
    // empty string.
    return titles.empty() ? "" : titles.back();
  }
  std::string Progress(WindowHandle main) override {
    std::string shown;
    for (const ProgressRecord& record : fake_.windows.progress()) {
      // Only the last progress record of `main` counts, e.g. done 3 of total 10 shows "3/10".
      if (record.window == main) shown = std::to_string(record.done) + "/" + std::to_string(record.total);
    }
    return shown;
  }
  std::string Boxes() override {
    std::string boxes;
    for (const MessageBoxRecord& box : fake_.windows.messageBoxes())
      boxes += "[" + box.caption + "] " + box.text + "\n";
    return boxes;
  }
  // The answer is a dialog script issuing the button's command, used by the next dialog the fake
  // shows.
  void AnswerMenu(int button) override { fake_.windows.ScriptDialog(DialogScript().Command(button)); }
  void Close(WindowHandle) override { fake_.windows.RequestClose(); }

 private:
  FakePlatform fake_;
};

std::string Ansi(const std::string& utf8) {
  std::string ansi;
  // Turns UTF-8 text read from a backend into its ANSI code page form through the codepage helper.
  linux::Utf8ToAnsi(utf8, ansi);
  return ansi;
}

// The last line of `text` that starts with `head`, without it.
std::string LastLine(const std::string& text, const std::string& head) {
  std::string found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // For text "title: A\ntitle: B\n" and head "title: " later matches overwrite earlier ones,
    // giving "B"; a line shorter than the head just fails to compare.
    if (text.compare(at, head.size(), head) == 0) found = text.substr(at + head.size(), end - at - head.size());
    // After the last line `at` moves past the end, which ends the loop.
    at = end + 1;
  }
  return found;
}

// The person reads standard output and error, types the menu's answer and
// presses Ctrl-C.
class HeadlessScreen : public Screen {
 public:
  // The pipe's read end is the headless system's input, so text written to answers_[1] acts as
  // typed answers; out_ and err_ are temporary files it writes to.
  HeadlessScreen() {
    EXPECT_EQ(pipe(answers_), 0);
    headless::HeadlessOptions options;
    options.out = out_;
    options.err = err_;
    options.input = answers_[0];
    windows_ = std::make_unique<headless::HeadlessWindowSystem>(options);
  }
  ~HeadlessScreen() override {
    // The window system is destroyed first because it holds the pipe end and both files that are
    // closed below.
    windows_.reset();
    close(answers_[0]);
    close(answers_[1]);
    std::fclose(out_);
    std::fclose(err_);
  }
  WindowSystem& windows() override { return *windows_; }
  std::string Title(WindowHandle) override { return Ansi(LastLine(Contents(err_), "title: ")); }
  std::string Progress(WindowHandle) override {
    std::string line = LastLine(Contents(err_), "progress: ");
    // Only the text before the first space of the last progress line is kept.
    return line.substr(0, line.find(' '));
  }
  std::string Boxes() override { return Ansi(Contents(out_)); }
  void AnswerMenu(int button) override {
    // Any button other than IDC_START answers "quit".
    const char* answer = button == IDC_START ? "start\n" : "quit\n";
    EXPECT_EQ(write(answers_[1], answer, std::strlen(answer)), static_cast<ssize_t>(std::strlen(answer)));
  }
  // SIGINT is raised in this very process, as Ctrl-C would send it.
  void Close(WindowHandle) override { raise(SIGINT); }

 private:
  std::FILE* out_ = std::tmpfile();
  std::FILE* err_ = std::tmpfile();
  int answers_[2] = {-1, -1};
  std::unique_ptr<headless::HeadlessWindowSystem> windows_;
};

#ifdef PACHE_HAVE_GTK
// The person looks at the screen every few milliseconds: confirms each box
// with its OK button and presses the menu's button that the case asked for.
class GtkScreen : public Screen {
 public:
  GtkScreen() : windows_(gtk::GtkWindowSystem::Open()) {
    // Look runs every 5 ms from the GLib main loop, but only when the window system opened.
    if (windows_ != nullptr) person_ = g_timeout_add(5, &GtkScreen::Look, this);
  }
  ~GtkScreen() override {
    // Removing the timeout keeps Look from running with a pointer to a destroyed screen.
    if (person_ != 0) g_source_remove(person_);
  }
  bool opened() const { return windows_ != nullptr; }
  WindowSystem& windows() override { return *windows_; }
  std::string Title(WindowHandle main) override {
    GtkWidget* window = windows_->Widget(main);
    return window != nullptr ? Ansi(gtk_window_get_title(GTK_WINDOW(window))) : "";
  }
  std::string Progress(WindowHandle main) override {
    GtkWidget* window = windows_->ProgressWidget(main);
    GtkWidget* bar = window != nullptr ? test::FindWidget(window, GTK_TYPE_PROGRESS_BAR) : nullptr;
    if (bar == nullptr) return "";
    std::string shown;
    // Spaces are dropped, so a bar text such as "3 / 10" reads "3/10", as the fake's does.
    for (const char* c = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(bar)); *c != '\0'; ++c)
      if (*c != ' ') shown += *c;
    return shown;
  }
  std::string Boxes() override { return boxes_; }
  void AnswerMenu(int button) override { answer_ = button; }
  void Close(WindowHandle main) override { test::SendDelete(windows_->Widget(main)); }

 private:
  // Every open box is recorded by title and first label, then confirmed with OK; a pending answer
  // is pressed in the first dialog found and then cleared, so one AnswerMenu presses at most one
  // button.
  static gboolean Look(gpointer data) {
    auto& screen = *static_cast<GtkScreen*>(data);
    for (GtkWidget* box : test::WindowsNamed("pache-box")) {
      std::vector<std::string> labels;
      test::CollectLabels(gtk_bin_get_child(GTK_BIN(box)), labels);
      screen.boxes_ += "[" + Ansi(gtk_window_get_title(GTK_WINDOW(box))) + "] " +
                       (labels.empty() ? "" : Ansi(labels.front())) + "\n";
      gtk_button_clicked(GTK_BUTTON(test::FindButton(box, "OK")));
    }
    for (GtkWidget* dialog : test::WindowsNamed("pache-dialog")) {
      // Zero means no answer is pending.
      if (screen.answer_ == 0) break;
      const DialogTemplate& menu = PatchMenuTemplate();
      for (int i = 0; i < menu.controlCount; ++i) {
        if (menu.controls[i].id != screen.answer_) continue;
        // The button is found by its label, the text of the menu template's control with the asked
        // id.
        GtkWidget* button = test::FindButton(dialog, test::Utf8Of(menu.controls[i].text));
        if (button != nullptr) gtk_button_clicked(GTK_BUTTON(button));
      }
      screen.answer_ = 0;
    }
    return G_SOURCE_CONTINUE;
  }

  std::unique_ptr<gtk::GtkWindowSystem> windows_;
  guint person_ = 0;
  std::string boxes_;
  int answer_ = 0;
};
#endif

// Each parameter pairs a backend name with an index into kWindowCases.
class WindowSystemContract : public ::testing::TestWithParam<std::tuple<const char*, std::size_t>> {};

TEST_P(WindowSystemContract, Holds) {
  auto [backend, index] = GetParam();
  std::unique_ptr<Screen> screen;
  if (std::strcmp(backend, "fake") == 0) {
    screen = std::make_unique<FakeScreen>();
  } else if (std::strcmp(backend, "headless") == 0) {
    screen = std::make_unique<HeadlessScreen>();
  } else {
#ifdef PACHE_HAVE_GTK
    // Without a display server the GTK run is skipped rather than failed.
    if (!test::StartDisplay()) GTEST_SKIP() << "Xvfb is not available";
    auto gtk = std::make_unique<GtkScreen>();
    ASSERT_TRUE(gtk->opened());
    screen = std::move(gtk);
#endif
  }
  // The "gtk" branch is only listed under PACHE_HAVE_GTK, so `screen` is always set by here.
  kWindowCases[index].run(*screen);
}

INSTANTIATE_TEST_SUITE_P(
    WindowSystems, WindowSystemContract,
    ::testing::Combine(::testing::Values("fake", "headless"
#ifdef PACHE_HAVE_GTK
                                         ,
                                         "gtk"
#endif
                                         ),
                       ::testing::Range<std::size_t>(0, kWindowCaseCount)),
    [](const auto& info) {
      // Names each test from the backend and the case, e.g. "headless_" followed by the case's
      // name.
      return std::string(std::get<0>(info.param)) + "_" + kWindowCases[std::get<1>(info.param)].name;
    });

}  // namespace
}  // namespace pache
