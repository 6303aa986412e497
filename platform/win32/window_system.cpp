#include "platform/win32/windows_api.h"
// (first: it makes <windows.h> and the boundary fit together)
#include "platform/win32/window_system.h"

namespace pache::win32 {

namespace {

using WindowBinding = Win32WindowSystem::Binding<WindowProc>;
using DialogBinding = Win32WindowSystem::Binding<DialogProc>;

// The core's procedures take a context first: these system procedures
// find it in the window (GWLP_USERDATA, set from the creation data) or the
// dialog (DWLP_USER, set from WM_INITDIALOG's parameter). Messages that
// come before it is known (WM_GETMINMAXINFO, WM_NCCREATE; WM_SETFONT for a
// dialog) get the default processing.
LRESULT CALLBACK MainWindowThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* binding = reinterpret_cast<WindowBinding*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (binding == nullptr || binding->procedure == nullptr)
    return DefWindowProcA(window, message, wParam, lParam);
  return binding->procedure(binding->context, FromHwnd(window), message, wParam, lParam);
}

INT_PTR CALLBACK DialogThunk(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    // The core opens the dialog with no parameter of its own.
    lParam = 0;
  }
  auto* binding = reinterpret_cast<DialogBinding*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (binding == nullptr) return FALSE;
  return binding->procedure(binding->context, FromHwnd(dialog), message, wParam, lParam) ? TRUE
                                                                                       : FALSE;
}

}  // namespace

bool Win32WindowSystem::RegisterWindowClass(const char* className, WindowProc procedure,
                                            void* context) {
  windowClass_ = WindowBinding{procedure, context};
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowThunk;
  windowClass.hInstance = static_cast<HINSTANCE>(instance_);
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = className;
  return RegisterClassA(&windowClass) != 0;
}

// The binding travels as the creation data: the core's window has none.
WindowHandle Win32WindowSystem::CreateMainWindow(const char* className, const char* title) {
  return FromHwnd(CreateWindowExA(0, className, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  static_cast<HINSTANCE>(instance_), &windowClass_));
}

void Win32WindowSystem::ShowWindow(WindowHandle window, int command) {
  ::ShowWindow(ToHwnd(window), command);
}

void Win32WindowSystem::UpdateWindow(WindowHandle window) { ::UpdateWindow(ToHwnd(window)); }

bool Win32WindowSystem::SetWindowText(WindowHandle window, const char* text) {
  return SetWindowTextA(ToHwnd(window), text) != 0;
}

// The program shows its progress in the main window's title alone, as the
// system has it.
void Win32WindowSystem::ShowProgress(WindowHandle, std::int32_t, std::int32_t, const char*) {}

int Win32WindowSystem::MessageBox(WindowHandle owner, const char* text, const char* caption,
                                  std::uint32_t flags) {
  return MessageBoxA(ToHwnd(owner), text, caption, flags);
}

std::intptr_t Win32WindowSystem::DialogBox(int dialogId, WindowHandle owner, DialogProc procedure,
                                           void* context) {
  DialogBinding binding{procedure, context};
  return DialogBoxParamA(static_cast<HINSTANCE>(instance_), MAKEINTRESOURCEA(dialogId),
                         ToHwnd(owner), DialogThunk, reinterpret_cast<LPARAM>(&binding));
}

void Win32WindowSystem::EndDialog(WindowHandle dialog, std::intptr_t result) {
  ::EndDialog(ToHwnd(dialog), result);
}

WindowHandle Win32WindowSystem::GetDialogItem(WindowHandle dialog, int id) {
  return FromHwnd(GetDlgItem(ToHwnd(dialog), id));
}

namespace {

MSG ToMsg(const Message& message) {
  MSG msg = {};
  msg.hwnd = ToHwnd(message.window);
  msg.message = message.message;
  msg.wParam = message.wParam;
  msg.lParam = message.lParam;
  return msg;
}

}  // namespace

bool Win32WindowSystem::PeekMessage(Message* message) {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  *message = Message{FromHwnd(msg.hwnd), msg.message, msg.wParam, msg.lParam};
  return true;
}

void Win32WindowSystem::TranslateMessage(const Message& message) {
  MSG msg = ToMsg(message);
  ::TranslateMessage(&msg);
}

std::intptr_t Win32WindowSystem::DispatchMessage(const Message& message) {
  MSG msg = ToMsg(message);
  return DispatchMessageA(&msg);
}

void Win32WindowSystem::PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

std::intptr_t Win32WindowSystem::DefWindowProc(WindowHandle window, std::uint32_t message,
                                               std::uintptr_t wParam, std::intptr_t lParam) {
  return DefWindowProcA(ToHwnd(window), message, wParam, lParam);
}

bool Win32WindowSystem::BringOtherInstanceToFront(const char* className) {
  HWND other = FindWindowA(className, nullptr);
  if (other == nullptr) return false;
  if (IsIconic(other)) ::ShowWindow(other, SW_RESTORE);
  SetForegroundWindow(GetLastActivePopup(other));
  return true;
}

}  // namespace pache::win32
