// Windows, dialogs, message boxes and the message queue through user32.
// The system's own queue does all the work: cross-thread SetWindowTextA and
// MessageBoxA behave as the boundary describes because Windows does so.
#pragma once

#include "platform/platform.h"

namespace pache::win32 {

class Win32WindowSystem : public WindowSystem {
 public:
  // `instance` is the module whose resources hold dialog 101.
  explicit Win32WindowSystem(void* instance) : instance_(instance) {}

  bool RegisterWindowClass(const char* className, WindowProc procedure, void* context) override;
  WindowHandle CreateMainWindow(const char* className, const char* title) override;
  void ShowWindow(WindowHandle window, int command) override;
  void UpdateWindow(WindowHandle window) override;
  bool SetWindowText(WindowHandle window, const char* text) override;
  void ShowProgress(WindowHandle window, std::int32_t done, std::int32_t total,
                    const char* name) override;
  int MessageBox(WindowHandle owner, const char* text, const char* caption,
                 std::uint32_t flags) override;
  std::intptr_t DialogBox(int dialogId, WindowHandle owner, DialogProc procedure,
                          void* context) override;
  void EndDialog(WindowHandle dialog, std::intptr_t result) override;
  WindowHandle GetDialogItem(WindowHandle dialog, int id) override;
  bool PeekMessage(Message* message) override;
  void TranslateMessage(const Message& message) override;
  std::intptr_t DispatchMessage(const Message& message) override;
  void PostQuitMessage(int exitCode) override;
  std::intptr_t DefWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;
  bool BringOtherInstanceToFront(const char* className) override;

  // A procedure of the core with the context it is called with.
  template <typename Procedure>
  struct Binding {
    Procedure procedure = nullptr;
    void* context = nullptr;
  };

 private:
  void* instance_;
  // The main window's class: the program registers one.
  Binding<WindowProc> windowClass_;
};

}  // namespace pache::win32
