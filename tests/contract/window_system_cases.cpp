#include "tests/contract/window_system_cases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "res/resource.h"

namespace pache::contract {

namespace {

using namespace std::chrono_literals;

// Texts in code page 932: パッチメニュー, 失敗, お願い, and a file name.
constexpr char kMenuTitle[] = "\x83p\x83" "b\x83`\x83\x81\x83j\x83\x85\x81[";
constexpr char kFailure[] = "\x8E\xB8\x94s";
constexpr char kRequest[] = "\x82\xA8\x8A\xE8\x82\xA2";
constexpr char kVoiceFile[] = "data\\\x89\xB9\x90\xBA.dat";

// The main window's procedure as the program has it: WM_DESTROY ends the
// loop, everything else goes to the default processing. It logs the
// messages of the window's life.
struct MainWindow {
  WindowSystem* windows = nullptr;
  std::vector<std::uint32_t> life;
};

std::intptr_t MainWindowProc(void* context, WindowHandle window, std::uint32_t message,
                             std::uintptr_t wParam, std::intptr_t lParam) {
  auto& main = *static_cast<MainWindow*>(context);
  if (message == WM_CREATE || message == WM_CLOSE || message == WM_DESTROY) {
    main.life.push_back(message);
  }
  if (message == WM_DESTROY) {
    main.windows->PostQuitMessage(0);
    return 0;
  }
  return main.windows->DefWindowProc(window, message, wParam, lParam);
}

WindowHandle OpenMainWindow(Screen& s, MainWindow& main) {
  main.windows = &s.windows();
  EXPECT_TRUE(s.windows().RegisterWindowClass("pache", MainWindowProc, &main));
  WindowHandle window = s.windows().CreateMainWindow("pache", kMenuTitle);
  EXPECT_NE(window, 0u);
  s.windows().ShowWindow(window, SW_SHOWNORMAL);
  s.windows().UpdateWindow(window);
  return window;
}

// Takes and dispatches messages as the frame loop does until `done` holds;
// a WM_QUIT taken goes to `quit`. False after 5 s.
bool PumpUntil(Screen& s, const std::function<bool()>& done, Message* quit = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Message message;
    while (s.windows().PeekMessage(&message)) {
      if (message.message == WM_QUIT) {
        if (quit != nullptr) *quit = message;
        continue;
      }
      s.windows().TranslateMessage(message);
      s.windows().DispatchMessage(message);
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A thread of the program besides the window thread: the copy worker.
class Worker {
 public:
  explicit Worker(std::function<void()> work)
      : thread_([this, work = std::move(work)] {
          work();
          finished_ = true;
        }) {}
  ~Worker() { thread_.join(); }
  bool finished() const { return finished_; }
  // Whether it is still waiting after a while without the window thread's
  // pump.
  bool WaitsWithoutThePump() {
    std::this_thread::sleep_for(50ms);
    return !finished_;
  }
  // Whether it ends without the window thread's pump (within 5 s).
  bool FinishesWithoutThePump() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!finished_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    return finished_;
  }

 private:
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

struct Menu {
  WindowSystem* windows = nullptr;
  std::intptr_t result = 0;  // what the procedure ends the dialog with
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> heard;
  std::vector<WindowHandle> items;  // at WM_INITDIALOG: artwork, start, quit, an unknown ID
};

bool MenuProc(void* context, WindowHandle dialog, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t) {
  auto& menu = *static_cast<Menu*>(context);
  if (message == WM_INITDIALOG) {
    menu.heard.emplace_back(message, 0);
    for (int id : {IDC_ARTWORK, IDC_START, IDC_QUIT, 4242})
      menu.items.push_back(menu.windows->GetDialogItem(dialog, id));
    menu.windows->ShowWindow(menu.items[0], SW_SHOW);
    return true;
  }
  if (message == WM_COMMAND) {
    std::uintptr_t id = wParam & 0xFFFF;
    menu.heard.emplace_back(message, id);
    if (id == IDC_START || id == IDC_QUIT) menu.windows->EndDialog(dialog, menu.result);
    return true;
  }
  return false;
}

}  // namespace

const WindowCase kWindowCases[] = {
    {"TitleFromAnotherThreadWaitsForThePump",
     [](Screen& s) {
       MainWindow main;
       WindowHandle window = OpenMainWindow(s, main);
       std::atomic<int> set{-1};
       {
         Worker worker([&] { set = s.windows().SetWindowText(window, kVoiceFile); });
         EXPECT_TRUE(worker.WaitsWithoutThePump());
         EXPECT_TRUE(PumpUntil(s, [&] { return worker.finished(); }));
       }
       EXPECT_EQ(set, 1);
       EXPECT_EQ(s.Title(window), kVoiceFile);
       // On the window thread: at once.
       EXPECT_TRUE(s.windows().SetWindowText(window, "story.exe"));
       EXPECT_EQ(s.Title(window), "story.exe");
     }},
    {"ProgressFromAnotherThreadShowsByThePumpWithoutWaiting",
     [](Screen& s) {
       MainWindow main;
       WindowHandle window = OpenMainWindow(s, main);
       EXPECT_EQ(s.Progress(window), "");
       {
         Worker worker([&] {
           s.windows().ShowProgress(window, 0, 30, "");
           s.windows().ShowProgress(window, 12, 30, kVoiceFile);
         });
         EXPECT_TRUE(worker.FinishesWithoutThePump());
       }
       EXPECT_TRUE(PumpUntil(s, [&] { return s.Progress(window) == "12/30"; }));
       s.windows().ShowProgress(window, 30, 30, "story.exe");
       EXPECT_EQ(s.Progress(window), "30/30") << "on the window thread: at once";
     }},
    {"BoxesOfBothThreadsReturnOkOnceConfirmed",
     [](Screen& s) {
       MainWindow main;
       WindowHandle window = OpenMainWindow(s, main);
       // A refusal: no owner, system-modal.
       EXPECT_EQ(s.windows().MessageBox(0, "not installed\nrun it again", kRequest, MB_SYSTEMMODAL),
                 IDOK);
       // A failed copy: the worker's box, owned by the main window, while
       // the window thread goes on with its loop.
       std::atomic<int> answer{-1};
       {
         Worker worker([&] { answer = s.windows().MessageBox(window, "a\nb", kFailure, MB_OK); });
         EXPECT_TRUE(PumpUntil(s, [&] { return worker.finished(); }));
       }
       EXPECT_EQ(answer, IDOK);
       // The completion, owned by the main window.
       EXPECT_EQ(s.windows().MessageBox(window, kVoiceFile, "done", MB_OK | MB_SYSTEMMODAL), IDOK);
       EXPECT_EQ(s.Boxes(), std::string("[") + kRequest + "] not installed\nrun it again\n[" +
                                kFailure + "] a\nb\n[done] " + kVoiceFile + "\n");
       EXPECT_EQ(main.life, std::vector<std::uint32_t>{WM_CREATE});
     }},
    {"MenuReturnsWhatTheProcedureEndedItWith",
     [](Screen& s) {
       MainWindow main;
       WindowHandle window = OpenMainWindow(s, main);
       struct Row {
         int button;
         std::intptr_t result;
       } rows[] = {{IDC_START, IDC_START}, {IDC_QUIT, IDC_QUIT}, {IDC_START, 77}};
       for (const Row& row : rows) {
         SCOPED_TRACE(row.result);
         Menu menu{&s.windows(), row.result, {}, {}};
         s.AnswerMenu(row.button);
         EXPECT_EQ(s.windows().DialogBox(IDD_PATCH_MENU, window, MenuProc, &menu), row.result);
         using Heard = std::pair<std::uint32_t, std::uintptr_t>;
         EXPECT_EQ(menu.heard, (std::vector<Heard>{{WM_INITDIALOG, 0},
                                                   {WM_COMMAND, static_cast<std::uintptr_t>(row.button)}}));
         ASSERT_EQ(menu.items.size(), 4u);
         EXPECT_NE(menu.items[0], 0u);
         EXPECT_NE(menu.items[1], 0u);
         EXPECT_NE(menu.items[2], 0u);
         EXPECT_NE(menu.items[1], menu.items[2]);
         EXPECT_EQ(menu.items[3], 0u) << "no such control";
       }
       // A dialog that the program does not have: -1, and the procedure
       // never hears of it.
       Menu missing{&s.windows(), 0, {}, {}};
       EXPECT_EQ(s.windows().DialogBox(999, window, MenuProc, &missing), -1);
       EXPECT_TRUE(missing.heard.empty());
       EXPECT_EQ(main.life, std::vector<std::uint32_t>{WM_CREATE});
     }},
    {"CloseRequestDestroysTheMainWindowAndQuitsWithZero",
     [](Screen& s) {
       MainWindow main;
       WindowHandle window = OpenMainWindow(s, main);
       s.Close(window);
       Message quit;
       EXPECT_TRUE(PumpUntil(s, [&] { return quit.message == WM_QUIT; }, &quit));
       EXPECT_EQ(quit.wParam, 0u);
       EXPECT_EQ(main.life, (std::vector<std::uint32_t>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
       // The worker's calls on the gone window fail at once, with no pump.
       std::atomic<int> set{-1};
       std::thread([&] {
         set = s.windows().SetWindowText(window, "late");
         s.windows().ShowProgress(window, 1, 2, "late");
       }).join();
       EXPECT_EQ(set, 0);
       EXPECT_EQ(s.Progress(window), "");
       Message message;
       EXPECT_FALSE(s.windows().PeekMessage(&message)) << "one quit message, taken once";
     }},
    {"QuitPostedBeforeTheLoopIsTheFirstMessage",
     [](Screen& s) {
       MainWindow main;
       OpenMainWindow(s, main);
       s.windows().PostQuitMessage(0);
       Message message;
       ASSERT_TRUE(s.windows().PeekMessage(&message));
       EXPECT_EQ(message.message, WM_QUIT);
       EXPECT_EQ(message.wParam, 0u);
       EXPECT_FALSE(s.windows().PeekMessage(&message));
       EXPECT_EQ(main.life, std::vector<std::uint32_t>{WM_CREATE});
     }},
};

const std::size_t kWindowCaseCount = std::size(kWindowCases);

}  // namespace pache::contract
