// The window system calls that the core relies on, as a table of cases run
// against every window system that the Linux program can run with (the
// headless one, the GTK one on a display of its own) and against the fake
// that the core's unit tests stand on (tests/linux/). Each case drives the
// window system as the program does, from the window thread and from a
// worker, and looks at what a person sees; the person confirms each box as
// it shows and answers the menu as the case says.
//
// Left out on purpose, where the window systems differ by design:
// - what shows at creation: headless prints only changes of the title;
// - WM_SETTEXT: the fake (as Windows) hands a title to the window's
//   procedure first, headless and GTK set it themselves; the cases log only
//   the messages of the window's life (WM_CREATE, WM_CLOSE, WM_DESTROY);
// - how long a box or the menu stays open, and the owner disabled meanwhile:
//   only a desktop shows them, headless and the fake answer at once;
// - the end of the progress display: GTK closes its progress window when
//   the window thread shows a box (the completion), headless has printed
//   each count and the fake has recorded each.
// The Windows program's window system is not in the table: its boxes need
// a person at Wine's display (tests/win32/window_driver.cpp drives it in the
// end-to-end tests).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace pache::contract {

// One window system, and the person in front of it.
class Screen {
 public:
  virtual ~Screen() = default;
  // Made on the thread that runs the case, which is its window thread.
  virtual WindowSystem& windows() = 0;
  // The main window's title as shown now, in ANSI bytes.
  virtual std::string Title(WindowHandle main) = 0;
  // The count shown with the main window as "done/total"; empty when none.
  virtual std::string Progress(WindowHandle main) = 0;
  // The boxes shown so far, each "[caption] text" and a line feed, in ANSI
  // bytes; each was confirmed with OK as it showed.
  virtual std::string Boxes() = 0;
  // The answer to the next patch menu: the button IDC_START or IDC_QUIT.
  virtual void AnswerMenu(int button) = 0;
  // A close request to the main window as a person makes it (the close
  // box, Alt+F4, Ctrl-C).
  virtual void Close(WindowHandle main) = 0;
};

struct WindowCase {
  const char* name;
  std::function<void(Screen&)> run;
};

extern const WindowCase kWindowCases[];
extern const std::size_t kWindowCaseCount;

}  // namespace pache::contract
