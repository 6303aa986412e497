// Answers pache.exe's windows under Wine as a player would: waits for a
// top-level dialog with the given caption (the patch menu, a message box),
// prints the texts of its static controls, one a line, in the ANSI code
// page, and presses one of its buttons by posting the command the button
// sends.
//
//   window_driver.exe CAPTION COMMAND-ID [TIMEOUT-MS]
//   window_driver.exe --locate CAPTION CONTROL-ID [TIMEOUT-MS]
//
// With --locate nothing is pressed: it prints the screen position of the
// control's centre ("x y"), for a real mouse click on a real display.
// Exit code 0 when the dialog was found and the command posted (or the
// control located), 1 when no such dialog or control appeared in time, 2
// on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Search {
  const char* caption;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  char className[64] = {};
  char caption[512] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, caption, sizeof caption);
  if (std::strcmp(className, "#32770") == 0 && std::strcmp(caption, search->caption) == 0 &&
      IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK PrintStaticText(HWND control, LPARAM) {
  char className[64] = {};
  char text[1024] = {};
  GetClassNameA(control, className, sizeof className);
  // A picture's text is its resource ordinal, no text to read.
  const LONG kind = GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK;
  if (kind == SS_BITMAP || kind == SS_ICON) return TRUE;
  if (_stricmp(className, "Static") == 0 && GetWindowTextA(control, text, sizeof text) > 0)
    std::printf("%s\n", text);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool locate = argc > 1 && std::strcmp(argv[1], "--locate") == 0;
  if (locate) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_driver [--locate] CAPTION ID [TIMEOUT-MS]\n");
    return 2;
  }
  Search search{argv[1], nullptr};
  const WORD command = static_cast<WORD>(std::atoi(argv[2]));
  const DWORD timeout = argc > 3 ? static_cast<DWORD>(std::atol(argv[3])) : 20000;
  const DWORD start = GetTickCount();
  while (search.found == nullptr) {
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) break;
    if (GetTickCount() - start > timeout) return 1;
    Sleep(50);
  }
  if (locate) {
    RECT area;
    HWND control = GetDlgItem(search.found, command);
    if (control == nullptr || !GetWindowRect(control, &area)) return 1;
    std::printf("%ld %ld\n", (area.left + area.right) / 2, (area.top + area.bottom) / 2);
    return 0;
  }
  EnumChildWindows(search.found, PrintStaticText, 0);
  std::fflush(stdout);
  return PostMessageA(search.found, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0) ? 0 : 1;
}
